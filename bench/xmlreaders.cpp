// The XML readers on hostile documents: each is read or refused, and the
// time it took is printed as one "name_ms=value" figure per line. The last
// two are the readers' own steps after the parse: jumps to labels no key
// frame has, and a metrics field of quotes. The COLLADA cases that follow
// grow one structure each (look-ups, skeleton roots, shared samplers and
// skin sources, name arrays, instances of a geometry of many lists), then
// the sampling of an animation of many channels for a skeleton of many
// bones, and a settings document repeating a cheat input.
#include "engine/core/colladadocument.h"
#include "engine/core/skeletalanimation.h"
#include "engine/graphics/keyframedanimation.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/metricsfile.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace ZB50;

namespace {

// Makes the bulk of the test documents. The size is reserved up front, so Repeat("ab ", 4000000)
// fills its 12,000,000 bytes without regrowing. times must not be negative, because the cast would
// turn it into a huge size; zero gives an empty string.
std::string Repeat(const std::string& part, int times) {
    std::string out;
    out.reserve(part.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Only body lies between the two clock readings: text the caller built beforehand stays out of the
// figure, while objects local to body count with their destruction. steady_clock is used because
// it never goes back when the system time is set.
template <typename F> void Measure(const char* name, F&& body) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s_ms=%.1f\n", name, ms);
}

// The root element is added before the clock starts, and every call reads into a fresh item set.
// ok is not looked at, so a refused document yields a figure just as an accepted one does.
void ReadCollada(const char* name, const std::string& body) {
    const std::string text = "<COLLADA>" + body + "</COLLADA>";
    Measure(name, [&] {
        TColladaItems items;
        bool ok = false;
        ReadColladaDocumentText(text, "bench.dae", "bench", items, ok);
    });
    std::printf("%s_mb=%.2f\n", name, static_cast<double>(text.size()) / (1 << 20));
}

// On Linux ru_maxrss is in kilobytes, hence the division. It is a high-water mark that never
// falls, so the difference of two calls shows only growth beyond the earlier peak.
long PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Appended, not prepended: g++ 12 misreads a prepend as an overlapping copy
// (-Wrestrict).
std::string Id(const char* prefix, int i) {
    std::string id(prefix);
    id += std::to_string(i);
    return id;
}

// Identity matrices of sixteen numbers each. The trailing space keeps the last 1 of one copy apart
// from the first 1 of the next.
std::string MatrixValues(int count) {
    return Repeat("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ", count);
}

// A geometry "g": one square of four positions, drawn by as many triangle
// lists as asked.
std::string SquareGeometry(int lists) {
    // The ids chain together: a list names vx, vx names pos, and the accessor of pos names pa. The
    // count of 12 is four positions of three coordinates. Each list holds the two triangles 0 1 2
    // and 0 2 3, so 512 lists make 1,024 triangles over the same four positions.
    return "<library_geometries><geometry id='g'><mesh><source id='pos'><float_array id='pa' count='12'>"
           "0 0 0 1 0 0 1 1 0 0 1 0</float_array><technique_common>"
           "<accessor source='#pa' count='4' stride='3'>"
           "<param name='X' type='float'/><param name='Y' type='float'/><param name='Z' type='float'/>"
           "</accessor></technique_common></source><vertices id='vx'><input semantic='POSITION' "
           "source='#pos'/></vertices>" +
           Repeat("<triangles count='2'><input semantic='VERTEX' source='#vx' offset='0'/><p>0 1 2 0 2 3</p>"
                  "</triangles>",
                  lists) +
           "</mesh></geometry></library_geometries>";
}

// A skin controller of that id over "g" and the shared sources "J" (joint
// names), "B" (bind matrices) and "W" (one weight); only the first
// controller holds them.
std::string SkinController(const std::string& id, bool holdsSources, int joints) {
    // Stays empty for a controller that holds no sources; its #J, #B and #W then point into
    // another controller. A document therefore needs exactly one controller built with
    // holdsSources, or the ids are absent or repeated.
    std::string sources;
    if (holdsSources) {
        std::string names;
        for (int j = 0; j < joints; ++j)
            names += Id("j", j) + " ";
        // The counts must agree with the values that follow: 10,000 joints mean 10,000 names and
        // 160,000 floats, read as 10,000 matrices at stride 16.
        sources = "<source id='J'><Name_array id='Ja' count='" + std::to_string(joints) + "'>" + names +
                  "</Name_array><technique_common><accessor source='#Ja' count='" + std::to_string(joints) +
                  "'><param name='JOINT' type='name'/></accessor></technique_common></source>"
                  "<source id='B'><float_array id='Ba' count='" +
                  std::to_string(16 * joints) + "'>" + MatrixValues(joints) +
                  "</float_array><technique_common><accessor source='#Ba' count='" + std::to_string(joints) +
                  "' stride='16'><param name='T' type='float4x4'/></accessor></technique_common></source>"
                  "<source id='W'><float_array id='Wa' count='1'>1</float_array><technique_common>"
                  "<accessor source='#Wa' count='1'><param name='W' type='float'/></accessor>"
                  "</technique_common></source>";
    }
    // The four weighted vertices match the four positions of g. Each has one influence, a pair of
    // joint index and weight index, so v holds eight numbers; 0 0 picks joint 0 and the single
    // weight, 1.
    return "<controller id='" + id + "'><skin source='#g'>" + sources +
           "<joints><input semantic='JOINT' source='#J'/><input semantic='INV_BIND_MATRIX' source='#B'/>"
           "</joints><vertex_weights count='4'><input semantic='JOINT' source='#J' offset='0'/>"
           "<input semantic='WEIGHT' source='#W' offset='1'/><vcount>1 1 1 1</vcount>"
           "<v>0 0 0 0 0 0 0 0</v></vertex_weights></skin></controller>";
}

void ColladaCases() {
    // Two-byte names first, while the peak is still their own.
    {
        // Taken before the document is built, so the growth printed below covers the text and its
        // copy inside the root element as well as what the reader allocates.
        const long before = PeakRssMb();
        ReadCollada("collada_12mb_of_two_byte_names",
                    "<library_animations><animation><source id='n'><Name_array id='na' count='4000000'>" +
                        Repeat("ab ", 4000000) + "</Name_array></source></animation></library_animations>");
        std::printf("collada_12mb_of_two_byte_names_peak_rss_growth_mb=%ld\n", PeakRssMb() - before);
    }
    {
        std::string body = "<library_animations><animation>";
        // The samplers are s0 to s9999 and the channels ask for none of them. A look-up that
        // walked the whole list would make 50,000 times 10,000, or 500 million, comparisons.
        for (int i = 0; i < 10000; ++i)
            body += "<sampler id='" + Id("s", i) + "'/>";
        for (int i = 0; i < 50000; ++i)
            body += "<channel source='#missing' target='n/transform'/>";
        ReadCollada("collada_50000_channels_naming_missing_samplers_among_10000",
                    body + "</animation></library_animations>");
    }
    {
        // The two scene ids differ only in their last character, so telling them apart means
        // reading the full 1,048,576 shared ones. Doing that once per node would read about 52
        // billion bytes.
        const std::string prefix(1 << 20, 'p');
        ReadCollada("collada_50000_nodes_of_scene_ids_sharing_1mb",
                    "<library_visual_scenes><visual_scene id='" + prefix +
                        "a'><node/></visual_scene>"
                        "<visual_scene id='" +
                        prefix + "b'>" + Repeat("<node/>", 50000) +
                        "</visual_scene></library_visual_scenes>");
    }
    {
        // Nodes a and b both lie under the root with the 8 MB id, and the skeleton elements
        // alternate between them. Copying that id for each of the 100,000 would move over 800
        // billion bytes.
        const std::string root(8 << 20, 'r');
        ReadCollada("collada_100000_skeletons_under_an_8mb_root",
                    "<library_visual_scenes><visual_scene id='v'><node id='" + root +
                        "'><node id='a'><instance_controller url='#c'>" +
                        Repeat("<skeleton>#a</skeleton><skeleton>#b</skeleton>", 50000) +
                        "</instance_controller></node><node id='b'/></node></visual_scene>"
                        "</library_visual_scenes>");
    }
    {
        // One key time stands against 10,000 matrices, 160,000 floats at stride 16. Since all
        // channels share sampler s, a copy of the whole output per channel would come to 1.6
        // billion floats.
        std::string body = "<library_animations><animation><source id='t'><float_array id='ta' count='1'>0"
                           "</float_array><technique_common><accessor source='#ta' count='1'><param name='T' "
                           "type='float'/></accessor></technique_common></source><source id='m'>"
                           "<float_array id='ma' count='160000'>" +
                           Repeat("0 ", 160000) +
                           "</float_array><technique_common><accessor source='#ma' count='10000' stride='16'>"
                           "<param name='M' type='float4x4'/></accessor></technique_common></source>"
                           "<sampler id='s'><input semantic='INPUT' source='#t'/><input semantic='OUTPUT' "
                           "source='#m'/></sampler>";
        // Every channel targets a node of its own, n0 to n9999, so no two can be merged as the
        // same track.
        for (int i = 0; i < 10000; ++i)
            body += "<channel source='#s' target='" + Id("n", i) + "/transform'/>";
        ReadCollada("collada_10000_channels_of_one_key_sharing_10000_matrices",
                    body + "</animation></library_animations>");
    }
    {
        std::string controllers;
        std::string nodes;
        for (int i = 0; i < 1000; ++i) {
            // Only controller 0 carries the joint sources, so the text holds the 10,000 names and
            // matrices once. Expanding them for each of the 1,000 controllers would make ten
            // million of each.
            controllers += SkinController(Id("c", i), i == 0, 10000);
            nodes += "<node id='" + Id("n", i) + "'><instance_controller url='#" + Id("c", i) +
                     "'><skeleton>#root</skeleton></instance_controller></node>";
        }
        ReadCollada("collada_1000_controllers_over_10000_joints",
                    SquareGeometry(1) + "<library_controllers>" + controllers +
                        "</library_controllers><library_visual_scenes><visual_scene id='v'><node id='root'>" +
                        nodes + "</node></visual_scene></library_visual_scenes>");
    }
    // One geometry of 512 lists instanced 64,000 times (1.9 MB), then the
    // same through a skin controller of it.
    ReadCollada("collada_64000_instances_of_512_lists",
                SquareGeometry(512) + "<library_visual_scenes><visual_scene id='v'><node id='n'>" +
                    Repeat("<instance_geometry url='#g'/>", 64000) +
                    "</node></visual_scene></library_visual_scenes>");
    // With one joint the skin itself stays small, and the cost lies in the instances: 64,000 times
    // 512 lists is 32,768,000 lists if each instance gets its own. The first instance names n, the
    // node holding them all, as its skeleton; the repeated ones name none.
    ReadCollada("collada_64000_controller_instances_of_512_lists",
                SquareGeometry(512) + "<library_controllers>" + SkinController("c", true, 1) +
                    "</library_controllers><library_visual_scenes><visual_scene id='v'><node id='n'>"
                    "<instance_controller url='#c'><skeleton>#n</skeleton></instance_controller>" +
                    Repeat("<instance_controller url='#c'/>", 64000) +
                    "</node></visual_scene></library_visual_scenes>");
}

// One drawn frame of a skeleton of 20,000 bones under an animation of 1,000
// channels: a sample per bone, none of them animated.
void SampleCase() {
    // Channel names start with c and bone names with b, so no bone ever matches. A search through
    // all channels for each bone would compare 20 million names per frame.
    std::vector<TSkeletalAnimation::TChannel> channels(1000);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].key = Id("c", static_cast<int>(i)).c_str();
        channels[i].rotations.assign(2, TVec4(0, 0, 0, 1));
        channels[i].translations.assign(2, TVec3());
        channels[i].scales.assign(2, TVec3(1, 1, 1));
    }
    const TSkeletalAnimation animation("walk", channels, 1.0f);
    std::vector<TString> bones;
    for (int i = 0; i < 20000; ++i)
        bones.emplace_back(Id("b", i).c_str());
    // Sums what Sample returns and is printed after the timing, so the results are used and the
    // loop cannot be dropped as dead code.
    int found = 0;
    Measure("animation_frame_of_20000_bones_1000_channels", [&] {
        TVec4 rotation;
        TVec3 translation, scale;
        for (const TString& bone : bones)
            found += animation.Sample(bone, 0.5f, rotation, translation, scale);
    });
    std::printf("animation_bones_sampled=%d\n", found);
}

} // namespace

// The exit code is 0 whatever the readers made of the documents; the printed figures are the only
// result.
int main() {
    // None of the 40,000 opened elements is closed before the end tag of s, so the document is not
    // well formed.
    const std::string deep = "<s>" + Repeat("<a>", 40000) + "</s>";
    Measure("settings_nested_40000", [&] { LoadSettingsText(deep.c_str(), "deep.xml"); });
    // Well formed, with the outermost a as its root. Each of the 214,000 b elements has 20,000
    // ancestors, so a walk to the root from each would take 4.28 billion steps.
    const std::string walks = Repeat("<a>", 20000) + Repeat("<b/>", 214000) + Repeat("</a>", 20000);
    Measure("settings_214000_elements_20000_deep", [&] { LoadSettingsText(walks.c_str(), "walks.xml"); });
    std::string attributes = "<s><k";
    // Grows until the text reaches 262,144 bytes. The number in each name keeps the names
    // distinct, since XML forbids repeating an attribute in one element; comparing each with all
    // earlier ones costs the square of their count.
    for (int i = 0; attributes.size() < (256u << 10); ++i)
        attributes += " a" + std::to_string(i) + "=''";
    attributes += "/></s>";
    Measure("settings_256k_of_attributes", [&] { LoadSettingsText(attributes.c_str(), "attributes.xml"); });
    // The most a settings document may cost: 254 levels, then nodes at the
    // deepest level up to the budget of their depths.
    const std::string costliest =
        "<s>" + Repeat("<a>", 254) + Repeat("<b/>", 130000) + Repeat("</a>", 254) + "</s>";
    // Each b has 255 elements above it, s and the 254 a, so the depths of the 130,000 b elements
    // add up to 33,150,000.
    Measure("settings_costliest_accepted", [&] { LoadSettingsText(costliest.c_str(), "costliest.xml"); });

    // 1,048,576 elements of four characters make exactly 4 MB inside the root.
    const std::string empty = "<COLLADA>" + Repeat("<a/>", 1 << 20) + "</COLLADA>";
    Measure("collada_4mb_of_empty_elements", [&] {
        TColladaItems items;
        bool ok = false;
        ReadColladaDocumentText(empty, "empty.dae", "empty", items, ok);
    });

    // Shared by the next two measurements: the first fills it and the second resolves what was
    // filled, so their order matters.
    TKeyFramedAnimation timeline("main", 50);
    Measure("animation_40000_key_frames_appended", [&] {
        for (int i = 0; i < 40000; ++i) {
            T2dKeyFrame jump;
            jump.type = kKeyFrameJumpTo;
            // Names k0, k1 and arguments none0, none1 never meet, and no argument repeats, so
            // remembering one failed search does not help the next. Scanning all frames for each
            // jump would take 1.6 billion comparisons.
            jump.name = TString::Format("k%d", i);
            jump.argument = TString::Format("none%d", i);
            timeline.AppendKeyFrame(jump);
        }
    });
    Measure("animation_40000_jumps_to_missing_labels", [&] { timeline.ResolveJumps(); });
    const TString quotes(std::string(400000, '"').c_str());
    Measure("metrics_field_of_400k_quotes", [&] { MetricsFile::FormatField(quotes); });

    // One code of 200,000 characters is followed by 40,000 empty computer ids. Handling the code
    // afresh for each id would pass over eight billion characters.
    const std::string cheats = "<s><encryptionkey>key</encryptionkey><cheatcode>" + Repeat("A", 200000) +
                               "</cheatcode>" + Repeat("<computerid/>", 40000) + "</s>";
    Measure("settings_40000_computer_ids_of_a_200kb_cheat_code",
            [&] { LoadSettingsText(cheats.c_str(), "cheats.xml"); });

    // The memory figure in here is growth over the peak left by the cases above, so a hungrier
    // case placed before this call would shrink it.
    ColladaCases();
    SampleCase();
    return 0;
}
