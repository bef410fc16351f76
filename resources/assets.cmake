# Every file the asset generator writes, embedded in the plug-in's binary
# resources. The generator must write exactly these.
set(SOLVAR_IMPULSE_FILES
    tone44.wav tone48.wav tone88.wav tone96.wav tone176.wav tone192.wav)

set(SOLVAR_IMAGE_FILES)

set(SOLVAR_ASSET_FILES ${SOLVAR_IMPULSE_FILES} ${SOLVAR_IMAGE_FILES})
