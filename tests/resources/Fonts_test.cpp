/*
 * Checks the two embedded fonts and the typefaces built from them. readFaceNames reads the
 * TrueType table directory and the name, OS/2 and head tables straight from the bytes, independent
 * of JUCE's font loading, to confirm which faces are embedded. The other tests go through
 * figtreeTypeface, manropeTypeface, figtreeFont and manropeFont. They check that each typeface is
 * made once across threads and editors, and what height and kerning the fonts carry. They also
 * check that FallbackTypeface hands characters the embedded face lacks to another face, while
 * Latin text keeps the embedded glyphs and advances. The first test relies on running first in the
 * process.
 */
#include "resources/FallbackTypeface.h"
#include "resources/Fonts.h"
#include "ui/editor/ReferenceEditor.h"

#include "support/TempFolder.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

namespace tallowmere::test
{

namespace
{
    //==============================================================================
    /** The few facts of a TrueType face that say which face it is. */
    struct FaceNames
    {
        std::map<int, juce::String> names;     // Windows-platform name records by name ID
        // OS/2 usWeightClass: 400 for a regular face, 500 for a medium one.
        int weightClass = 0;
        // head unitsPerEm, the size of the design grid.
        int unitsPerEm = 0;
    };

    // TrueType stores every integer big-endian.
    int bigEndian16 (const juce::uint8* p) { return (p[0] << 8) | p[1]; }
    juce::uint32 bigEndian32 (const juce::uint8* p) { return ((juce::uint32) bigEndian16 (p) << 16) | (juce::uint32) bigEndian16 (p + 2); }

    // Expects data to start with an sfnt offset table. tables.at throws std::out_of_range if a
    // name, OS/2 or head table is absent.
    FaceNames readFaceNames (const char* data, int size)
    {
        const auto* font = reinterpret_cast<const juce::uint8*> (data);
        std::map<juce::String, juce::uint32> tables;

        // numTables sits at offset 4. The 16-byte table records start at 12 (tag, checksum,
        // offset, length), so record + 8 is the table's offset; the third record sits at 12 + 32 =
        // 44.
        for (int i = 0; i < bigEndian16 (font + 4); ++i)
        {
            const auto* record = font + 12 + 16 * i;
            tables[juce::String (reinterpret_cast<const char*> (record), 4)] = bigEndian32 (record + 8);
        }

        FaceNames face;
        const auto* name = font + tables.at ("name");
        // The name table holds the count at 2 and the string-storage offset at 4. Its 12-byte
        // records start at 6: platform, encoding, language, name ID, length, offset.
        const auto* strings = name + bigEndian16 (name + 4);

        for (int i = 0; i < bigEndian16 (name + 2); ++i)
        {
            const auto* record = name + 6 + 12 * i;

            // Later Windows records with the same name ID overwrite earlier ones, so the last
            // record for each ID wins.
            if (bigEndian16 (record) != 3)     // Windows platform, UTF-16BE
                continue;

            const auto length = bigEndian16 (record + 8);
            const auto* text = strings + bigEndian16 (record + 10);
            juce::String value;

            // Records whose text would run past the end of the font's bytes are skipped.
            if (text + length > font + size)
                continue;


            // Two bytes per UTF-16 code unit; an odd trailing byte is ignored.
            for (int c = 0; c + 1 < length; c += 2)
                value += juce::String::charToString ((juce::juce_wchar) bigEndian16 (text + c));

            face.names[bigEndian16 (record + 6)] = value;
        }

        // usWeightClass is at offset 4 of OS/2, and unitsPerEm at offset 18 of head.
        face.weightClass = bigEndian16 (font + tables.at ("OS/2") + 4);
        face.unitsPerEm = bigEndian16 (font + tables.at ("head") + 18);
        return face;
    }
}

//==============================================================================
// Runs first in this process, so both holders are still empty when the threads race.
TEST (Fonts, firstRequestsFromSeveralThreadsShareOneTypeface)
{
    // Eight threads each fetch both typefaces and store the raw pointers they got.
    std::vector<juce::Typeface*> figtree (8), manrope (8);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < figtree.size(); ++i)
        threads.emplace_back ([&, i] { figtree[i] = figtreeTypeface().get(); manrope[i] = manropeTypeface().get(); });

    for (auto& thread : threads)
        thread.join();

    // A set of one means every thread got the same typeface object.
    EXPECT_EQ (std::set<juce::Typeface*> (figtree.begin(), figtree.end()).size(), 1u);
    EXPECT_EQ (std::set<juce::Typeface*> (manrope.begin(), manrope.end()).size(), 1u);
    EXPECT_NE (figtree[0], nullptr);
    EXPECT_NE (manrope[0], nullptr);
    EXPECT_NE (figtree[0], manrope[0]);
}

// Name IDs: 1 family, 2 subfamily, 16 typographic family, 17 typographic subfamily.
TEST (Fonts, embeddedFacesAreFigtreeRegularAndManropeMedium)
{
    const auto figtree = readFaceNames (BinaryData::FigtreeRegular_ttf, BinaryData::FigtreeRegular_ttfSize);
    EXPECT_EQ (figtree.names.at (1), "Figtree");
    EXPECT_EQ (figtree.names.at (2), "Regular");
    EXPECT_EQ (figtree.weightClass, 400);
    EXPECT_EQ (figtree.unitsPerEm, 1000);

    const auto manrope = readFaceNames (BinaryData::ManropeMedium_ttf, BinaryData::ManropeMedium_ttfSize);
    EXPECT_EQ (manrope.names.at (1), "Manrope Medium");
    EXPECT_EQ (manrope.names.at (16), "Manrope");
    EXPECT_EQ (manrope.names.at (17), "Medium");
    EXPECT_EQ (manrope.weightClass, 500);
    EXPECT_EQ (manrope.unitsPerEm, 2000);

    // The typefaces are made from exactly these faces.
    EXPECT_EQ (figtreeTypeface()->getName(), "Figtree");
    // Compared with the name records above, which shows the typeface reads these bytes.
    EXPECT_EQ (figtreeTypeface()->getStyle(), "Regular");
    EXPECT_TRUE (manropeTypeface()->getName().startsWith ("Manrope"));
}

TEST (Fonts, fontsCarryTheirTypefaceHeightAndKerning)
{
    // Figtree keeps the requested height and adds a kerning factor of 0.025.
    const auto figtree = figtreeFont (15.0f);
    EXPECT_FLOAT_EQ (figtree.getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (figtree.getExtraKerningFactor(), 0.025f);
    EXPECT_EQ (figtree.getTypefacePtr().get(), figtreeTypeface().get());
    EXPECT_EQ (figtree.getTypefaceName(), figtreeTypeface()->getName());

    const auto manrope = manropeFont (10.5f);
    // Manrope is scaled by 1.38: 10.5 * 1.38 = 14.49, and 11 * 1.38 = 15.18.
    EXPECT_NEAR (manrope.getHeight(), 14.49f, 1.0e-4f);
    EXPECT_FLOAT_EQ (manrope.getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (manrope.getTypefacePtr().get(), manropeTypeface().get());
    EXPECT_NEAR (manropeFont (11.0f).getHeight(), 15.18f, 1.0e-4f);
}

TEST (Fonts, editorsOpenedAndClosedMakeNoSecondTypeface)
{
    // The pointers are held before any editor exists, so a replacement typeface would show as a
    // different pointer.
    const auto figtree = figtreeTypeface();
    const auto manrope = manropeTypeface();
    TempFolder presets;
    ReferenceProcessor processor;

    for (int i = 0; i < 3; ++i)
    {
        auto editor = std::make_unique<ReferenceEditor> (processor, presets.get());
        // Painting makes each editor use its fonts before it is destroyed at the end of the
        // iteration.
        editor->createComponentSnapshot (editor->getLocalBounds());
    }

    EXPECT_EQ (figtreeTypeface().get(), figtree.get());
    EXPECT_EQ (manropeTypeface().get(), manrope.get());
    EXPECT_EQ (figtreeFont (13.0f).getTypefacePtr().get(), figtree.get());
    EXPECT_EQ (manropeFont (12.0f).getTypefacePtr().get(), manrope.get());
}

// Without a fallback the framework draws every character a face lacks as that face's box.
TEST (Fonts, charactersTheEmbeddedFacesLackAreDrawnBySystemFacesAndLatinStaysEmbedded)
{
    const juce::String japanese (juce::CharPointer_UTF8 ("\xe5\xa4\x9c\xe6\x98\x8e\xe3\x81\x91\xe3\x81\xae"
                                                         "\xe3\x83\xaa\xe3\x83\x95\xe3\x82\xa1\xe3\x83\xac\xe3\x83\xb3\xe3\x82\xb9"));
    const juce::String latin ("Song Final 01 (Master)");

    // Pairs each typeface under test with the bytes it should have been made from.
    const struct { juce::Typeface::Ptr typeface; const char* data; int size; } faces[] {
        { figtreeTypeface(), BinaryData::FigtreeRegular_ttf, BinaryData::FigtreeRegular_ttfSize },
        { manropeTypeface(), BinaryData::ManropeMedium_ttf, BinaryData::ManropeMedium_ttfSize } };

    for (const auto& face : faces)
    {
        auto* typeface = dynamic_cast<FallbackTypeface*> (face.typeface.get());
        ASSERT_NE (typeface, nullptr);
        // The same bytes loaded with no fallback. It gives the box drawn for missing characters
        // and the reference output for Latin.
        const auto bare = juce::Typeface::createSystemTypefaceFor (face.data, (size_t) face.size);
        const auto outline = [] (juce::Typeface& t, juce::juce_wchar c)
        {
            juce::Path path;
            t.getOutlineForGlyph ((int) c, path);
            return path.toString();
        };

        // The bare face lacks this character, so its outline is the missing-glyph box.
        const auto box = outline (*bare, japanese[0]);

        for (auto c : japanese)
        {
            // Each character must come from a face other than the embedded one, and draw neither
            // the box nor an empty path.
            EXPECT_NE (typeface->faceFor (c).getName(), typeface->getName()) << (int) c;
            EXPECT_NE (outline (*typeface, c), box) << (int) c;
            EXPECT_NE (outline (*typeface, c), juce::Path().toString()) << (int) c;
        }

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (latin + japanese + latin, glyphs, offsets);
        // One glyph per character, with the Latin runs on both sides of the other text.
        ASSERT_EQ (glyphs.size(), 2 * latin.length() + japanese.length());
        // The last offset is the end of the string, so it must equal the whole string's width.
        EXPECT_FLOAT_EQ (offsets.getLast(), typeface->getStringWidth (latin + japanese + latin));

        // Advances never go backwards, allowing 1e-6 for rounding.
        for (int i = 1; i < offsets.size(); ++i)
            EXPECT_GT (offsets[i], offsets[i - 1] - 1.0e-6f) << i;

        juce::Array<int> bareGlyphs;
        juce::Array<float> bareOffsets;
        bare->getGlyphPositions (latin, bareGlyphs, bareOffsets);

        // The leading Latin run must match the bare face exactly: glyph numbers, each character's
        // end offset, the face chosen and the outline.
        for (int i = 0; i < latin.length(); ++i)
        {
            EXPECT_EQ (glyphs[i], bareGlyphs[i]);
            EXPECT_FLOAT_EQ (offsets[i + 1], bareOffsets[i + 1]);
            EXPECT_EQ (typeface->faceFor (latin[i]).getName(), typeface->getName());
            EXPECT_EQ (outline (*typeface, latin[i]), outline (*bare, latin[i]));
        }

        // Line metrics come from the embedded face, not from any fallback face.
        EXPECT_FLOAT_EQ (typeface->getAscent(), bare->getAscent());
        EXPECT_FLOAT_EQ (typeface->getDescent(), bare->getDescent());
    }
}

} // namespace tallowmere::test
