#pragma once
// Where a window goes on the screen: plain figures in logical pixels, no
// toolkit, so any window drawn on any platform places itself the same way.

namespace app {

/// A rectangle: top-left corner and size.
struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Box&) const = default;
};

/// Where a frame of `wanted`'s size goes on a screen whose available area is
/// `available`: at `wanted`'s place where the whole frame fits there, else
/// moved (the least) so that it lies wholly on the area; a frame larger than
/// the area starts at its top-left corner, so the title bar stays reachable.
Box PlaceOnScreen(const Box& wanted, const Box& available);

/// A dialog's client area (`wanted`) shrunk and moved, where needed, so that
/// it and `frameHeight` pixels of title bar above it lie on the available area.
Box FitOnScreen(const Box& wanted, const Box& available, int frameHeight);

}  // namespace app
