/*
 * Tests TDockLayout, the saved placement of the preview and result windows and of their copy,
 * mirroring and error panes. It stores a layout into a TAppData, writes and rereads the ini file,
 * and checks Reset. Each round trip writes with one TAppData and reads with another on the same
 * file, so only what reaches the file counts. PlaceStored is checked for which parts of a stored
 * rectangle may be applied on a given desktop.
 */
#include "ui/model/DockLayout.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace kiv {
namespace {

// The window's left edge and the error pane's visibility depend on seed, so the two kinds get
// different layouts. State is built with an explicit length so that it contains a NUL and high
// bytes, which must survive the file.
TDockLayout SampleLayout(int seed) {
  TDockLayout layout;
  layout.Window = {10 + seed, 20, 800, 600};
  layout.Copy = {{1, 2, 300, 200}, false};
  // A negative left edge is stored and read back unchanged.
  layout.Mirroring = {{-50, 40, 640, 450}, true};
  layout.Error = {{5, 6, 7, 8}, seed % 2 == 0};
  layout.State = std::string("\x00\xff\x10layout", 9) + std::to_string(seed);
  return layout;
}

TEST(DockLayoutTest, RoundTripThroughTheStateFileAndReset) {
  test::TTempDir dir;
  for (const TDockWindowKind kind : {TDockWindowKind::dkPreview, TDockWindowKind::dkResult}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const TDockLayout layout = SampleLayout(static_cast<int>(kind));
    TAppData written;
    written.StorageFileName = dir / "KivBackup.ini";
    // Reading first brings in what the previous pass wrote, and the final check needs both kinds'
    // layouts in the file.
    written.Read();
    layout.Store(written, kind);
    written.Write();

    TAppData read;
    read.StorageFileName = written.StorageFileName;
    read.Read();
    TDockLayout back = TDockLayout::Load(read, kind);
    TDockLayout expected = layout;
    // The preview keeps no error pane.
    if (kind == TDockWindowKind::dkPreview) expected.Error = {};
    EXPECT_EQ(back, expected);

    // Reset keeps the window position, sets the size to 640 by 480, and clears both panes and the
    // state.
    back.Reset();
    EXPECT_EQ(back.Window, (TWindowRect{expected.Window.Left, expected.Window.Top, 640, 480}));
    EXPECT_EQ(back.Copy, TPanePlacement{});
    EXPECT_EQ(back.Mirroring, TPanePlacement{});
    EXPECT_TRUE(back.State.empty());
    // Stored into read, which already holds the file's contents, then reread through a third
    // object to see that the reset layout persists.
    back.Store(read, kind);
    read.Write();
    TAppData again;
    again.StorageFileName = written.StorageFileName;
    again.Read();
    EXPECT_EQ(TDockLayout::Load(again, kind), back);
  }
  // The two windows keep their layouts apart.
  TAppData both;
  // The seed is the kind's enum value, so the window lefts differ only if each kind keeps its own
  // keys in the file.
  both.StorageFileName = dir / "KivBackup.ini";
  both.Read();
  EXPECT_NE(TDockLayout::Load(both, TDockWindowKind::dkPreview).Window.Left,
            TDockLayout::Load(both, TDockWindowKind::dkResult).Window.Left);
}

TEST(DockLayoutTest, PlacementOfAStoredRectangle) {
  const TWindowRect desktop{0, 0, 1920, 1080};
  struct TCase {
    const char* Title;
    TWindowRect Stored;
    TPlacement Expected;
  };
  // Zero height, or nothing stored at all, means nothing is applied. Otherwise the size applies.
  // The top applies while it is at most the desktop's bottom: 1080 passes and 1081 fails. The left
  // applies while the window still reaches into the desktop: left -640 with width 640 ends at 0
  // and counts, -641 does not, and 1921 is past the right edge at 1920.
  const TCase cases[] = {
      {"nothing stored", {100, 100, 0, 0}, {}},
      {"no height", {100, 100, 640, 0}, {}},
      {"on the desktop", {100, 100, 640, 480}, {true, true, true}},
      {"top below the desktop", {100, 1081, 640, 480}, {true, true, false}},
      {"top at the bottom edge", {100, 1080, 640, 480}, {true, true, true}},
      {"left beyond the right edge", {1921, 10, 640, 480}, {true, false, true}},
      {"left partly off to the left", {-640, 10, 640, 480}, {true, true, true}},
      {"left wholly off to the left", {-641, 10, 640, 480}, {true, false, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    const TPlacement placement = PlaceStored(c.Stored, desktop);
    EXPECT_EQ(placement.IsApplied, c.Expected.IsApplied);
    EXPECT_EQ(placement.IsLeft, c.Expected.IsLeft);
    EXPECT_EQ(placement.IsTop, c.Expected.IsTop);
  }
}

}  // namespace
}  // namespace kiv
