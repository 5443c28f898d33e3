/*
 * Opens the plug-in's editor through the host helper and checks the sizes it reports: the size on
 * opening, the size after the host asks for a resize, and the size stored after closing, with each
 * open starting at the last stored size. It also checks that repeated opening and closing does not
 * keep growing the process's resident memory.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

const juce::File bundleFile { juce::String (TALLOWMERE_BUNDLE_PATH) };

std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto plugin = tallowmere::host::loadPlugin (bundleFile, 48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error.toStdString();
    return plugin;
}

// The second field of /proc/self/statm is resident pages, scaled here to bytes. If parsing fails,
// the result stays 0.
juce::int64 residentBytes()
{
    juce::int64 pages = 0, resident = 0;
    const auto statm = juce::File ("/proc/self/statm").loadFileAsString();
    std::sscanf (statm.toRawUTF8(), "%lld %lld", &pages, &resident);
    return resident * (juce::int64) sysconf (_SC_PAGESIZE);
}

using Size = juce::Rectangle<int>;

//==============================================================================
TEST (PluginEditor, OpensResizesThroughTheHostAndCloses)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Requests outside the editor's limits are clamped: 5000 × 3000 to 4000 × 2200 and 500 × 200
    // to 800 × 300.
    const struct { int width, height; Size expected; } cases[] {
        { 1300, 700, { 0, 0, 1300, 700 } },
        { 5000, 3000, { 0, 0, 4000, 2200 } },
        { 500, 200, { 0, 0, 800, 300 } } };

    // The default size. Each later case expects the editor to reopen at the size stored by the
    // previous close.
    auto opened = Size (0, 0, 1600, 820);

    for (const auto& c : cases)
    {
        const auto report = tallowmere::host::openResizeAndCloseEditor (*plugin, c.width, c.height);
        ASSERT_TRUE (report.error.isEmpty()) << report.error;
        EXPECT_EQ (report.opened, opened) << c.width << " x " << c.height;
        EXPECT_EQ (report.resized, c.expected) << c.width << " x " << c.height;
        EXPECT_EQ (report.storedAfterClosing, c.expected) << c.width << " x " << c.height;
        opened = c.expected;
    }
}

TEST (PluginEditor, OpensAndClosesFiftyTimesWithoutGrowing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // The first openings decode the artwork into the image cache and make the typefaces.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (tallowmere::host::openResizeAndCloseEditor (*plugin, 1600, 820).error.isEmpty());

    // Measured only after the warm-up openings, so one-time caches are not counted as growth.
    const auto before = residentBytes();

    for (int i = 0; i < 50; ++i)
    {
        const auto report = tallowmere::host::openResizeAndCloseEditor (*plugin, 1000 + 10 * i, 600 + 4 * i);
        ASSERT_TRUE (report.error.isEmpty()) << report.error;
        ASSERT_EQ (report.storedAfterClosing, Size (0, 0, 1000 + 10 * i, 600 + 4 * i));
    }

    // One leaked editor would keep its decoded background panel alone (22 MB).
    EXPECT_LT (residentBytes() - before, (juce::int64) 16 * 1024 * 1024)
        << "grew by " << (residentBytes() - before) / 1024 << " kB";
}

} // namespace
