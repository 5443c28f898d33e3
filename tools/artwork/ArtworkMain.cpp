// Draws the editor's artwork into a folder, or a contact sheet of that folder.
//   tallowmere-artwork generate <folder>
//   tallowmere-artwork contact-sheet <folder> <output.png>

#include "resources/artwork/Artwork.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    // Encodes into memory first so the new bytes can be compared with the file on disk; returns
    // false only when encoding or writing fails, and true also when the file is left untouched.
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        juce::MemoryOutputStream bytes;

        if (! juce::PNGImageFormat().writeImageToStream (image, bytes))
            return false;

        // Unchanged bytes keep the file's time, so nothing downstream rebuilds for nothing.
        if (file.existsAsFile() && file.getSize() == (juce::int64) bytes.getDataSize())
        {
            juce::MemoryBlock existing;
            // A file that cannot be read, or whose bytes differ at the same size, falls through to
            // a rewrite.
            if (file.loadFileAsData (existing) && existing == bytes.getMemoryBlock())
                return true;
        }

        return file.replaceWithData (bytes.getData(), bytes.getDataSize());
    }

    // Draws the catalogue entries in order and returns 1 at the first one that has the wrong size,
    // lacks alpha or cannot be written; files written before that one stay on disk.
    // createDirectory also succeeds when the folder already exists.
    int generate (const juce::File& folder)
    {
        if (! folder.createDirectory())
        {
            std::cerr << "Cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }

        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (const auto& entry : tallowmere::artwork::catalogue())
        {
            const auto begin = juce::Time::getMillisecondCounterHiRes();
            const auto image = entry.draw();

            // A drawing must match its declared size exactly, e.g. an entry declared 64 x 64 but
            // drawn 32 x 32 stops the whole run.
            if (image.getWidth() != entry.width || image.getHeight() != entry.height || ! image.hasAlphaChannel())
            {
                std::cerr << entry.fileName << " was drawn " << image.getWidth() << " x " << image.getHeight()
                          << ", expected " << entry.width << " x " << entry.height << " with alpha\n";
                return 1;
            }

            const auto file = folder.getChildFile (entry.fileName);

            if (! writePng (image, file))
            {
                std::cerr << "Cannot write " << file.getFullPathName() << "\n";
                return 1;
            }

            // The size printed is read from disk after writing, so an unchanged file reports its
            // existing size.
            std::cout << "  " << entry.fileName << ": " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - begin)
                      << " ms, " << file.getSize() << " bytes\n";
        }

        std::cout << "Artwork drawn in " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms\n";
        return 0;
    }

    int contactSheet (const juce::File& folder, const juce::File& output)
    {
        if (! writePng (tallowmere::artwork::drawContactSheet (folder), output))
        {
            std::cerr << "Cannot write " << output.getFullPathName() << "\n";
            return 1;
        }

        std::cout << "Contact sheet: " << output.getFullPathName() << "\n";
        return 0;
    }
}

// Exit codes are 0 on success, 1 when drawing or writing fails and 2 for wrong arguments. Relative
// paths are resolved against the working directory; absolute ones are used as given.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    // argv[0], the program itself, is skipped, so args[0] is the subcommand.
    const juce::StringArray args (argv + 1, argc - 1);
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args.size() == 2 && args[0] == "generate")
        return generate (cwd.getChildFile (args[1]));

    if (args.size() == 3 && args[0] == "contact-sheet")
        return contactSheet (cwd.getChildFile (args[1]), cwd.getChildFile (args[2]));

    std::cerr << "usage: tallowmere-artwork generate <folder>\n"
                 "       tallowmere-artwork contact-sheet <folder> <output.png>\n";
    return 2;
}
