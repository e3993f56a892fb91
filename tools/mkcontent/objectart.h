#pragma once

// The hidden objects the scenes are made of, each a small painting recipe in
// its own design box. Variation (colours, small shape changes) comes from the
// seed, so one seed always gives the same sprite.

#include "tools/mkcontent/objectpainter.h"

#include <string>
#include <string_view>
#include <vector>

namespace mkcontent {

struct ObjectKind {
    std::string name;     // the layer word: "key", "tea_cup" (an underscore shows as a space)
    double width, height; // design box
    void (*draw)(ObjectPainter& p, Random& r);
};

const std::vector<ObjectKind>& ObjectKinds();
const ObjectKind* FindObjectKind(std::string_view name);

// The kind painted with its longest side about `size` pixels, turned by angle.
Canvas DrawObject(const ObjectKind& kind, double size, double angle, uint64_t seed);

} // namespace mkcontent
