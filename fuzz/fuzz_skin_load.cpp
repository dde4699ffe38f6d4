// Feeds arbitrary bytes to Skin::load; a skin that loads is composed, hit-tested and
// blended onto, which must stay inside its own buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/display/skin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvia::Skin skin;
    if (!skin.load(data, size)) return 0;
    std::vector<uint8_t> picture(size_t{skin.width} * skin.height);
    for (int i = 0; i < skin.elementCount; ++i) skin.setElementState(i, i & 1);
    skin.compose(picture.data());
    // Every element edge and a coarse grid inside, plus points just outside the picture.
    for (const quorvia::SkinElement& e : skin.elements)
        for (int row : {e.bottom - 1, int(e.bottom), int(e.top), e.top + 1})
            for (int x : {e.left - 1, int(e.left), int(e.right), e.right + 1}) (void)skin.hitTest(x, row);
    for (int row = -1; row <= skin.height; row += 5)
        for (int x = -1; x <= skin.width; x += 5) (void)skin.hitTest(x, row);
    if (skin.width >= 2 && skin.height >= 2) {
        const uint8_t knob[16] = {1, 2, 3, 0, 200, 100, 50, 255, 9, 9, 9, 128, 255, 255, 255, 255};
        skin.blend(picture.data(), knob, skin.width, skin.width - 2, skin.height - 2, 2, 2);
    }
    return 0;
}
