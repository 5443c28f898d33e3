// Renders the plug-in window with the framework's component snapshot, the way it paints
// on screen, at the sizes where its layout changes most, and in the simple view.
//
// usage: tallowmere-screenshots <output folder> [<copy of the 1600 x 820 window for the README>]

#include "engine/ReferenceProcessor.h"
#include "ui/ReferenceEditor.h"

#include <iostream>

namespace
{
    struct Shot
    {
        const char* name;
        int width, height;
        bool simple;
    };

    const Shot shots[] {
        { "editor-1600x820", 1600, 820, false },
        { "editor-1000x600", 1000, 600, false },
        { "editor-800x300", 800, 300, false },
        { "editor-2800x1000", 2800, 1000, false },
        { "editor-simple-1600x820", 1600, 820, true },
    };

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tallowmere-screenshots <output folder> [<readme image>]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
    int failures = 0;

    for (const auto& shot : shots)
    {
        tallowmere::ReferenceProcessor processor;
        processor.editorWidth = shot.width;
        processor.editorHeight = shot.height;
        processor.simpleView = shot.simple;

        juce::Image image;
        {
            tallowmere::ReferenceEditor editor (processor, {});
            image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        }

        const auto file = folder.getChildFile (juce::String (shot.name) + ".png");

        if (writePng (image, file))
        {
            std::cout << file.getFullPathName() << "\n";
        }
        else
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            ++failures;
        }

        if (argc > 2 && shot.width == 1600 && ! shot.simple)
        {
            const juce::File readmeImage (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2])));

            if (! writePng (image, readmeImage))
            {
                std::cerr << "could not write " << readmeImage.getFullPathName() << "\n";
                ++failures;
            }
        }
    }

    return failures == 0 ? 0 : 1;
}
