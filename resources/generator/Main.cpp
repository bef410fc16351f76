#include "ImageTable.h"
#include "ImpulseResponses.h"

// Writes every embedded resource into the folder given as the only argument.
int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
        return 1;

    if (! solvar::assets::writeImpulseResponses (folder))
        return 1;

    return solvar::assets::writeImages (folder) ? 0 : 1;
}
