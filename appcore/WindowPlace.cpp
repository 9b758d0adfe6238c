#include "appcore/WindowPlace.h"

#include <algorithm>

namespace app {
namespace {

int Clamp(int start, int size, int areaStart, int areaSize) {
    // Too large: the start of the area, so the title bar and close box show.
    if (size >= areaSize) {
        return areaStart;
    }
    return std::clamp(start, areaStart, areaStart + areaSize - size);
}

}  // namespace

Box PlaceOnScreen(const Box& wanted, const Box& available) {
    Box placed = wanted;
    placed.left = Clamp(wanted.left, wanted.width, available.left, available.width);
    placed.top = Clamp(wanted.top, wanted.height, available.top, available.height);
    return placed;
}

Box FitOnScreen(const Box& wanted, const Box& available, int frameHeight) {
    Box fitted = wanted;
    fitted.width = std::min(wanted.width, available.width);
    fitted.height = std::min(wanted.height, std::max(1, available.height - frameHeight));
    // The client area goes below the title bar: place the whole frame.
    const Box frame = PlaceOnScreen(
        {wanted.left, wanted.top - frameHeight, fitted.width, fitted.height + frameHeight},
        available);
    fitted.left = frame.left;
    fitted.top = frame.top + frameHeight;
    return fitted;
}

}  // namespace app
