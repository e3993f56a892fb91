// The XML readers on hostile documents: each is read or refused, and the
// time it took is printed as one "name_ms=value" figure per line. The last
// two are the readers' own steps after the parse: jumps to labels no key
// frame has, and a metrics field of quotes.
#include "engine/core/colladadocument.h"
#include "engine/graphics/keyframedanimation.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/metricsfile.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace ZB50;

namespace {

std::string Repeat(const std::string& part, int times) {
    std::string out;
    out.reserve(part.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

template <typename F> void Measure(const char* name, F&& body) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s_ms=%.1f\n", name, ms);
}

} // namespace

int main() {
    const std::string deep = "<s>" + Repeat("<a>", 40000) + "</s>";
    Measure("settings_nested_40000", [&] { LoadSettingsText(deep.c_str(), "deep.xml"); });
    const std::string walks = Repeat("<a>", 20000) + Repeat("<b/>", 214000) + Repeat("</a>", 20000);
    Measure("settings_214000_elements_20000_deep", [&] { LoadSettingsText(walks.c_str(), "walks.xml"); });
    std::string attributes = "<s><k";
    for (int i = 0; attributes.size() < (256u << 10); ++i)
        attributes += " a" + std::to_string(i) + "=''";
    attributes += "/></s>";
    Measure("settings_256k_of_attributes", [&] { LoadSettingsText(attributes.c_str(), "attributes.xml"); });
    // The most a settings document may cost: 254 levels, then nodes at the
    // deepest level up to the budget of their depths.
    const std::string costliest =
        "<s>" + Repeat("<a>", 254) + Repeat("<b/>", 130000) + Repeat("</a>", 254) + "</s>";
    Measure("settings_costliest_accepted", [&] { LoadSettingsText(costliest.c_str(), "costliest.xml"); });

    const std::string empty = "<COLLADA>" + Repeat("<a/>", 1 << 20) + "</COLLADA>";
    Measure("collada_4mb_of_empty_elements", [&] {
        TColladaItems items;
        bool ok = false;
        ReadColladaDocumentText(empty, "empty.dae", "empty", items, ok);
    });

    TKeyFramedAnimation timeline("main", 50);
    Measure("animation_40000_key_frames_appended", [&] {
        for (int i = 0; i < 40000; ++i) {
            T2dKeyFrame jump;
            jump.type = kKeyFrameJumpTo;
            jump.name = TString::Format("k%d", i);
            jump.argument = TString::Format("none%d", i);
            timeline.AppendKeyFrame(jump);
        }
    });
    Measure("animation_40000_jumps_to_missing_labels", [&] { timeline.ResolveJumps(); });
    const TString quotes(std::string(400000, '"').c_str());
    Measure("metrics_field_of_400k_quotes", [&] { MetricsFile::FormatField(quotes); });
    return 0;
}
