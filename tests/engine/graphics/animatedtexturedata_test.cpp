/*
 * Writes small XML and ANM animation files into the assets folder, loads them and checks the
 * resulting names, frames, timelines, scripts and log lines. Each test first puts its file in
 * place with AddAsset, then sets the full name that picks the file, then loads. FrameAt replays
 * loaded timelines independently of the engine's own player, so the timing checks rest on the key
 * frame data alone. The last tests feed broken, oversized, cut and falsified files, which have to
 * be refused.
 */
#include "engine/graphics/animatedtexturedata.h"
#include "engine/platform/clock.h"
#include "engine/platform/settings.h"
#include "tests/engine/graphics/animfixtures.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using ZB50::test::AnmBytes;
using ZB50::test::AnmModel;
using ZB50::test::SampleAnm;
using ZB50::test::WalkerXml;

// The frame a timeline shows after ms milliseconds, walking its key frames as
// a player would: frame key frames hold for their time, jumps go to the
// leading number of their argument, switches go to the named timeline and a
// pause holds for ever. Stops at the last key frame.
int FrameAt(const TAnimatedTextureData& data, const TString& start, int32_t ms) {
    // Held by value, so that a switch key frame can replace it with another timeline of the same
    // data. An unknown start or switch target makes at() throw and fails the test.
    TKeyFramedAnimationPtr timeline = data.timelines.at(start);
    // Stays -1 until the first frame key frame is reached, so a timeline that shows nothing cannot
    // be mistaken for one that shows frame 0.
    int frame = -1;
    int32_t index = 0;
    // Bounds the walk, since jumps and switches use up no milliseconds and a circle of them would
    // never end. Each key frame visited counts, jumps included, so the times asked for must be
    // reachable within 1000 key frames.
    for (int steps = 0; steps < 1000; ++steps) {
        const T2dKeyFrame* key = timeline->GetKeyFrame(index);
        if (!key) return frame;
        switch (key->type) {
        case kKeyFrameJumpTo:
            // For an argument such as "1;loop" the leading number gives index 1. The continue
            // skips the hold below, so a time set on the jump itself has no effect here.
            index = key->argument.ToInt();
            continue;
        case kKeyFrameSwitchTimeline:
            timeline = data.timelines.at(key->argument);
            index = 0;
            continue;
        case kKeyFrameShow:
            frame = key->frame;
            break;
        default:
            // Leaves only the switch: comments, waits and Lua key frames still hold for their time
            // below, with the earlier frame showing.
            break;
        }
        // Has to come before the hold is worked out, because a pause is a marker value and not a
        // length of time.
        if (key->time == kKeyFrameTimePause) return frame;
        const int32_t hold = timeline->KeyFrameTime(*key, kKeyFrameTimeDefault);
        // A hold covers its start but not its end. With holds of 100, 50 and 100 ms, 150 ms leaves
        // 50 after the first key frame and 0 after the second, so the third one shows.
        if (ms < hold) return frame;
        ms -= hold;
        ++index;
    }
    ADD_FAILURE() << "timeline does not settle";
    return frame;
}

// Fixture that keeps one test's settings and log from deciding another's result. The data member
// starts empty for each test; loops that load several good files use a fresh local object instead,
// so that nothing from the previous load can satisfy a check.
class AnimationFileTest : public vfstest::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        ForgetAnimationSettings();
    }
    // Tests that turn on "animreadoldscript" do not turn it off themselves. Others, such as the
    // one that expects ANM files to be refused, need it off, so it has to be cleared here.
    void TearDown() override {
        ClearSettings();
        ForgetAnimationSettings();
        FileLayerTest::TearDown();
    }
    // Runs InitFileSystem after every write, so that a test can add the same name again with new
    // bytes, as the loops below do.
    void AddAsset(const std::string& name, const std::string& bytes) {
        Write("assets/" + name, bytes);
        InitFileSystem();
    }
    // Cuts the first 26 characters, the prefix, from each log line so that messages can be
    // compared exactly. Shorter lines are kept whole, because substr(26) would throw on them.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(LogText());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.size() >= 26 ? line.substr(26) : line);
        return lines;
    }

    TAnimatedTextureData data;
    std::shared_ptr<TAsset> owner = std::make_shared<TAsset>();
};

TEST_F(AnimationFileTest, XmlTimelinesPlayTheRightFramesOnAFakeClock) {
    AddAsset("fx/walker.xml", WalkerXml());
    data.fullName = "fx/walker";
    ASSERT_TRUE(data.LoadAnimation("", "", owner));

    uint32_t now = 1000;
    // The lambda refers to the local variable, so adding to now moves the clock. The source must
    // be taken out again before this test returns.
    SetEngineTimerSource([&now] { return now; });
    auto clock = CreateClock();
    clock->Resume();
    struct Step {
        const char* timeline;
        uint32_t advance;
        int frame;
    };
    // main: 100 ms of frame 0, then loops 50 ms of 1 and 100 ms of 2.
    const Step steps[] = {{"main", 0, 0},  {"main", 99, 0}, {"main", 1, 1},  {"main", 49, 1}, {"main", 1, 2},
                          {"main", 99, 2}, {"main", 1, 1},  {"main", 50, 2}, {"main", 100, 1}};
    // The table holds advances, not absolute times: the clock reads 0, 99, 100, 149, 150, 249,
    // 250, 300 and 400 ms. At 250 ms the jump has returned to frame 1, and 400 ms is two full 150
    // ms loops after the first 100 ms, so frame 1 shows again.
    for (const Step& s : steps) {
        now += s.advance;
        EXPECT_EQ(FrameAt(data, s.timeline, clock->GetTime()), s.frame) << "at " << clock->GetTime() << " ms";
    }
    // The second table counts from 0 again, so the time played so far has to be dropped first.
    clock->Reset();
    clock->Resume();
    // once: 30 ms of frame 3, a 10 ms comment, then the paused idle timeline.
    const Step once[] = {{"once", 0, 3}, {"once", 35, 3}, {"once", 10, 3}, {"once", 100000, 3}};
    // The clock reads 0, 35, 45 and 100045 ms. At 35 ms the comment is holding, from 30 to 40 ms,
    // and leaves frame 3 in place; after that the paused timeline keeps it however long the clock
    // runs.
    for (const Step& s : once) {
        now += s.advance;
        EXPECT_EQ(FrameAt(data, s.timeline, clock->GetTime()), s.frame) << "at " << clock->GetTime() << " ms";
    }
    // Removes the lambda while the variable it refers to is still alive. The checks above are
    // EXPECTs, so a wrong frame does not return early and skip this.
    SetEngineTimerSource({});

    const TKeyFramedAnimationPtr& main = data.timelines.at("main");
    EXPECT_EQ(main->GetKeyFrame(3)->argument, TString("1;loop"));
    // The holds of 100, 50 and 100 ms make 0.25 s; the jump at the end adds nothing, and a loop is
    // counted once.
    EXPECT_FLOAT_EQ(main->GetDuration(), 0.25f);
    EXPECT_EQ(main->GetOwner(), owner);
    EXPECT_EQ(data.timelines.at("idle")->GetKeyFrame(0)->time, kKeyFrameTimePause);
    EXPECT_EQ(data.timelines.size(), 3u);
}

TEST_F(AnimationFileTest, XmlFramesCarryRegistrationAndTransformForward) {
    AddAsset("fx/walker.xml", WalkerXml());
    // The option after "?" takes no part in finding the file, nor in the animation name or folder,
    // but is passed on to the image name.
    data.fullName = "fx/walker?mipmap";
    ASSERT_TRUE(data.LoadAnimation("", "", owner));

    EXPECT_EQ(data.animationName, TString("walker"));
    EXPECT_EQ(data.source, TString("walker.psd"));
    EXPECT_EQ(data.folder, TString("fx/"));
    EXPECT_EQ(data.imageName, TString("walker.png?mipmap"));
    EXPECT_EQ(data.sheetRegistrationX, 3);
    EXPECT_EQ(data.sheetHeight, 32);
    // An ASSERT, since the checks below index four frames.
    ASSERT_EQ(data.frameCount, 4);
    EXPECT_EQ(data.maxFrameWidth, 20);
    EXPECT_EQ(data.maxFrameHeight, 18);

    const auto& f = data.frames;
    EXPECT_EQ(f[0].name, TString("a"));
    EXPECT_FALSE(f[0].HasTransform());
    // Frames without "regx" take the previous frame's registration point.
    EXPECT_EQ(f[1].registrationX, 8);
    EXPECT_EQ(f[2].registrationY, 15);
    EXPECT_EQ(f[3].registrationX, 1);
    // Frames without "xform" copy the previous transform; an empty one is none.
    EXPECT_TRUE(f[1].HasTransform());
    EXPECT_FLOAT_EQ(f[1].transform[0], 2.0f);
    EXPECT_FLOAT_EQ(f[2].transform[4], 1.0f);
    EXPECT_FALSE(f[3].HasTransform());
    EXPECT_FLOAT_EQ(f[1].alpha, 0.5f);
    EXPECT_FLOAT_EQ(f[2].alpha, 1.0f);
    ASSERT_EQ(f[2].anchorCount, 1);
    EXPECT_EQ(f[2].anchors[0].name, TString("hand"));
    EXPECT_EQ(f[2].anchors[0].y, 4);
}

TEST_F(AnimationFileTest, XmlWithoutTimelinesPlaysMainAtFiftyMsPerFrame) {
    AddAsset("door.xml",
             R"x(<s><img name="door.png"/><framelist><frame w="4" h="4"/><frame/><frame/></framelist>
        <script luascript="print(1)"/></s>)x");
    // Here the name carries its extension, while other tests leave it out; both forms find the XML
    // file.
    data.fullName = "door.xml";
    ASSERT_TRUE(data.LoadAnimation("given.png", "given.mask.png", owner));
    // The names given by the caller win over the "door.png" in the img node.
    EXPECT_EQ(data.imageName, TString("given.png"));
    EXPECT_EQ(data.maskName, TString("given.mask.png"));
    // A full name without a slash has no folder part.
    EXPECT_EQ(data.folder, TString());
    // The script is only kept when "animreadoldscript" is on.
    EXPECT_TRUE(data.script.IsEmpty());
    ASSERT_EQ(data.timelines.size(), 1u);
    const TKeyFramedAnimationPtr& main = data.timelines.at("main");
    EXPECT_EQ(main->GetDefaultFrameTime(), 50);
    // Three frames of 50 ms end at 150 ms, so 149 is the last time at which ms / 50 still gives
    // the frame. From 150 on the last frame would stay at 2 while the division gave 3.
    for (int ms : {0, 49, 50, 100, 149})
        EXPECT_EQ(FrameAt(data, "main", ms), ms / 50) << ms;
}

TEST_F(AnimationFileTest, XmlScriptsAreKeptWithTheOldScriptSetting) {
    SetSetting("animreadoldscript", "1");
    // The luascript attribute wins over the element's text, an empty attribute falls back to the
    // text, and with neither the script stays empty.
    const struct {
        const char* script;
        const char* kept;
    } cases[] = {
        {R"x(<script luascript="print(1)">ignored</script>)x", "print(1)"},
        {R"x(<script luascript="">Gosub('a')</script>)x", "Gosub('a')"},
        {"<script/>", ""},
    };
    for (const auto& c : cases) {
        AddAsset("s.xml", std::string("<s><img/><framelist><frame/></framelist>") + c.script + "</s>");
        // A new object for each case, so a script kept from the case before cannot pass for this
        // one's.
        TAnimatedTextureData read;
        read.fullName = "s";
        ASSERT_TRUE(read.LoadAnimation("", "", owner)) << c.script;
        EXPECT_EQ(read.script, TString(c.kept)) << c.script;
    }
}

TEST_F(AnimationFileTest, KeyFrameAttributesMapOntoKinds) {
    // Several key frames carry more than one attribute, to fix which one decides the kind: a
    // switch or Lua wins over frame, while an empty jumpto is ignored and leaves a comment. The
    // unnamed timeline is stored as "main".
    AddAsset("k.xml", R"(<s><img/><framelist><frame/></framelist><timeline frametime="7">
        <keyframe frame="1" name="start"/>
        <keyframe jumpto="start" time="20"/>
        <keyframe frame="2" switchtotimeline="other"/>
        <keyframe frame="3" lua="x = 1" time="pause"/>
        <keyframe comment="note" jumpto=""/>
        <keyframe time="15" name="wait"/>
        <keyframe jumpto="nowhere"/>
        <keyframe frame="-2147483648"/>
        <keyframe frame="-99999999999999999999"/>
    </timeline></s>)");
    data.fullName = "k";
    ASSERT_TRUE(data.LoadAnimation("", "", owner));
    const TKeyFramedAnimationPtr& t = data.timelines.at("main");
    EXPECT_EQ(t->GetDefaultFrameTime(), 7);
    // Frame numbers count from 1 in the file and from 0 in memory, so frame="3" becomes 2. The two
    // very low numbers end at INT32_MIN instead of wrapping round when one is taken off. A time of
    // -2 means that none was given, so the default of 7 is not copied into the key frames; -1 is a
    // pause. A jump stores the index found before its label, and 0 if the label is unknown.
    struct Expected {
        int32_t type, frame, time;
        const char* argument;
    };
    const Expected expected[] = {
        {kKeyFrameShow, 0, -2, ""},
        {kKeyFrameJumpTo, 0, 20, "0;start"},
        {kKeyFrameSwitchTimeline, 0, -2, "other"},
        {kKeyFrameLua, 2, -1, "x = 1"},
        {kKeyFrameComment, 0, -2, "note"},
        {kKeyFrameTimeOnly, 0, 15, ""},
        {kKeyFrameJumpTo, 0, -2, "0;nowhere"},
        {kKeyFrameShow, INT32_MIN, -2, ""},
        {kKeyFrameShow, INT32_MIN, -2, ""},
    };
    ASSERT_EQ(t->GetKeyFrameCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const T2dKeyFrame* k = t->GetKeyFrame(i);
        EXPECT_EQ(k->type, expected[i].type) << i;
        EXPECT_EQ(k->frame, expected[i].frame) << i;
        EXPECT_EQ(k->time, expected[i].time) << i;
        EXPECT_EQ(k->argument, TString(expected[i].argument)) << i;
    }
    // Compares the whole log, so it also shows that the out-of-range frame numbers and the empty
    // jumpto are accepted without a message.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Frame name not found: nowhere"});
}

TEST_F(AnimationFileTest, BrokenXmlFailsWithItsLogLine) {
    // Apart from the element left open, each case lacks one thing the loader needs: the sequence
    // node, the img, the framelist or a frame. An element of another name inside the framelist
    // does not count as a frame.
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"", "Animation bad does not contain a sequence node"},
        // An element left open is refused before TinyXML reads up to it.
        {"<s><img/>", "ERROR: XML file bad.xml refused: markup that does not parse to its end (line 1)"},
        {"<s><framelist><frame/></framelist></s>", "Animation bad does not contain an img node"},
        {"<s><img/></s>", "Animation bad does not contain a framelist node"},
        {"<s><img/><framelist><nope/></framelist></s>", "Animation bad does not contain any frames!"},
    };
    data.fullName = "bad";
    for (const Case& c : cases) {
        AddAsset("bad.xml", c.text);
        EXPECT_FALSE(data.LoadAnimation("", "", owner)) << c.text;
        // Guards back(), which must not be called on an empty list. Lines from earlier cases
        // remain in the log, so only the newest one is compared.
        ASSERT_FALSE(LogLines().empty());
        EXPECT_EQ(LogLines().back(), c.line);
    }
    // No such file was written. Only the failed result is checked here, not a message.
    data.fullName = "missing";
    EXPECT_FALSE(data.LoadAnimation("", "", owner));
}

// Past the XML limits or the file size cap, a file is refused with one line
// that names it and the limit.
TEST_F(AnimationFileTest, FilesPastTheirLimitsAreRefusedWithTheirLine) {
    // Without this setting an ANM file fails to load whatever its size, so the last case would not
    // show that the size cap works.
    SetSetting("animreadoldscript", "1");
    std::string deep = "<s><img/><framelist><frame/></framelist>";
    // These elements are also never closed, yet the depth message is expected: nesting past 256 is
    // reported before the missing end tags.
    for (int i = 0; i < 300; ++i)
        deep += "<timeline>";
    std::string attributes = "<s><img/><framelist><frame";
    // Gives a0 to a128, one attribute more than the 128 allowed. The names differ, so no duplicate
    // can be the cause of the refusal.
    for (int i = 0; i < 129; ++i)
        attributes += " a" + std::to_string(i) + "='1'";
    attributes += "/></framelist></s>";
    // Valid XML followed by blanks, so that size is the only reason to refuse it.
    const std::string large = WalkerXml() + std::string(kAnimationFileMaxBytes, ' ');
    const struct Case {
        const char* file;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"bad.xml", deep, "ERROR: XML file bad.xml refused: elements nested deeper than 256 levels (line 1)"},
        {"bad.xml", attributes,
         "ERROR: XML file bad.xml refused: an element with more than 128 attributes (line 1)"},
        {"bad.xml", large, "Animation bad.xml refused: larger than 4194304 bytes"},
        {"old.anm", AnmBytes(SampleAnm(2)) + std::string(kAnimationFileMaxBytes, '\0'),
         "Animation old.anm refused: larger than 4194304 bytes"},
    };
    for (const Case& c : cases) {
        AddAsset(c.file, c.bytes);
        // Takes the first three letters, "bad" or "old", which drops the extension and leaves the
        // loader to find the file.
        data.fullName = std::string(c.file, 3).c_str();
        const std::size_t before = LogLines().size();
        EXPECT_FALSE(data.LoadAnimation("", "", owner)) << c.line;
        // Exactly one new line for each refusal: a second message from a later stage would fail
        // here.
        ASSERT_EQ(LogLines().size(), before + 1) << c.line;
        EXPECT_EQ(LogLines().back(), c.line);
    }
}

TEST_F(AnimationFileTest, AnmFilesRoundTripInBothVersions) {
    SetSetting("animreadoldscript", "1");
    for (int32_t version : {1, 2}) {
        AnmModel model = SampleAnm(version);
        AddAsset("old/walk.anm", AnmBytes(model));
        TAnimatedTextureData read;
        // As with XML, the option is left out of the file lookup and turns up again on the image
        // name.
        read.fullName = "old/walk?norotate";
        ASSERT_TRUE(read.LoadAnimation("", "", owner)) << version;
        EXPECT_EQ(read.animationName, TString("walker"));
        EXPECT_EQ(read.source, TString("walker.psd"));
        EXPECT_EQ(read.imageName, TString("walker.png?norotate"));
        EXPECT_EQ(read.folder, TString("old/"));
        EXPECT_EQ(read.sheetRegistrationY, 4);
        EXPECT_EQ(read.sheetWidth, 64);
        ASSERT_EQ(read.frameCount, 3);
        EXPECT_EQ(read.maxFrameWidth, 24);
        EXPECT_EQ(read.maxFrameHeight, 30);
        for (size_t i = 0; i < model.frames.size(); ++i) {
            const TAnimationFrame& want = model.frames[i];
            const TAnimationFrame& got = read.frames[i];
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(
                std::vector<int32_t>({got.x, got.y, got.w, got.h, got.registrationX, got.registrationY}),
                std::vector<int32_t>(
                    {want.x, want.y, want.w, want.h, want.registrationX, want.registrationY}));
            // Arrays would compare as pointers, so both sides are copied into vectors and all six
            // values are compared exactly.
            EXPECT_EQ(std::vector<float>(got.transform, got.transform + 6),
                      std::vector<float>(want.transform, want.transform + 6));
            EXPECT_FLOAT_EQ(got.alpha, want.alpha);
            // Stops before the loop below can index anchors that were not read.
            ASSERT_EQ(got.anchorCount, static_cast<int32_t>(want.anchors.size()));
            for (size_t a = 0; a < want.anchors.size(); ++a) {
                EXPECT_EQ(got.anchors[a].name, want.anchors[a].name);
                EXPECT_EQ(got.anchors[a].x, want.anchors[a].x);
            }
        }
        // No script chunk: the default timeline.
        ASSERT_EQ(read.timelines.count("main"), 1u);
        EXPECT_EQ(read.timelines.at("main")->GetKeyFrameCount(), 3);
    }

    // With a script the loader keeps the text and builds no default timeline, unlike the files
    // above, which get "main" with one key frame per frame.
    AnmModel scripted = SampleAnm(2);
    scripted.script = "Gosub('x')";
    AddAsset("old/walk.anm", AnmBytes(scripted));
    data.fullName = "old/walk";
    ASSERT_TRUE(data.LoadAnimation("", "", owner));
    EXPECT_EQ(data.script, TString("Gosub('x')"));
    EXPECT_TRUE(data.timelines.empty());
}

TEST_F(AnimationFileTest, AnmFilesNeedTheOldScriptSetting) {
    AddAsset("old/walk.anm", AnmBytes(SampleAnm(2)));
    // Tried without and with the extension, since naming the file outright must not get round the
    // setting.
    data.fullName = "old/walk";
    EXPECT_FALSE(data.LoadAnimation("", "", owner));
    data.fullName = "old/walk.anm";
    EXPECT_FALSE(data.LoadAnimation("", "", owner));
}

// Every cut of a file without a script chunk fails, and lying lengths and
// counts fail without reading or reserving past the end.
TEST_F(AnimationFileTest, TruncatedAndLyingAnmFilesFailCleanly) {
    // The sample has no script on purpose. That chunk is optional, so a file cut just before it
    // would be complete and would load.
    const std::string whole = AnmBytes(SampleAnm(2));
    AddAsset("w.anm", whole);
    // The whole file must load first, or the failures below would prove nothing. ReadOldAnimation
    // is called directly because LoadAnimation refuses ANM files while the setting is off, as it
    // is here.
    ASSERT_TRUE(data.ReadOldAnimation("w.anm", owner));
    for (size_t n = 0; n < whole.size(); ++n) {
        AddAsset("w.anm", whole.substr(0, n));
        TAnimatedTextureData cut;
        EXPECT_FALSE(cut.ReadOldAnimation("w.anm", owner)) << n << " bytes";
    }

    // Overwrites four bytes in a copy of the good file. The length stays the same, so each case
    // differs from a loadable file in one number only.
    auto patched = [&](size_t offset, int32_t value) {
        std::string bytes = whole;
        std::string field;
        ZB50::test::PutInt(field, value);
        bytes.replace(offset, 4, field);
        return bytes;
    };
    const size_t nameLength = 12;                     // after "ANIM", unused, version
    const size_t frameCount = whole.find("FRMS") + 4; // right after the tag
    // Skips the 4-byte frame count, then two groups of six 4-byte fields, two single 4-byte fields
    // and the five letters of "first", 65 bytes in all, to reach the first frame's anchor count.
    const size_t firstAnchors = frameCount + 4 + 6 * 4 + 4 + 6 * 4 + 4 + 5;
    // Checks that sum against the bytes: the name, then an anchor count of zero. If the layout
    // written by AnmBytes changes, the test stops here instead of patching some other field.
    ASSERT_EQ(whole.substr(firstAnchors - 5, 9), std::string("first") + std::string(4, '\0'));
    // The sample has three frames, so a count of 4 asks for one that is not there. An anchor count
    // of 0x40000000 times four bytes is 2 to the power 32, which is 0 in 32 bits, so a length
    // check that multiplied in 32 bits would let it through.
    struct Lie {
        const char* what;
        size_t offset;
        int32_t value;
    } lies[] = {
        {"name length", nameLength, 0x7FFFFFFF},
        {"name length past the end by one", nameLength, static_cast<int32_t>(whole.size())},
        {"frame count", frameCount, 0x7FFFFFFF},
        {"negative frame count", frameCount, -5},
        {"frame count one too many", frameCount, 4},
        {"anchor count", firstAnchors, 0x40000000},
        {"negative anchor count", firstAnchors, -1},
    };
    for (const Lie& lie : lies) {
        AddAsset("w.anm", patched(lie.offset, lie.value));
        TAnimatedTextureData read;
        EXPECT_FALSE(read.ReadOldAnimation("w.anm", owner)) << lie.what;
    }

    std::string wrongTag = whole;
    // The new tag is as long as the old one, so no later field moves and the tag alone causes the
    // failure.
    wrongTag.replace(wrongTag.find("IMGN"), 4, "IMGX");
    AddAsset("w.anm", wrongTag);
    EXPECT_FALSE(data.ReadOldAnimation("w.anm", owner));
}

} // namespace
