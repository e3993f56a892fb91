/*
 * Plays an animation against a clock and, for 2D timelines, decides which texture frame shows. The
 * base class derives elapsed time from startTime and pauseTime; the timeline class's Update feeds
 * the time since lastElapsedMs through timeBalance and calls RunCommands when a wait has run out.
 * A command may move index, pause, run a Lua chunk or replace the timeline. A switch leaves index
 * and textureFrame at -1 and raises switched, on which Update starts the new timeline. Script data
 * stays in the user-interface Lua state under luaKey from EnsureLuaData until the destructor.
 */
#include "engine/graphics/animationinstance.h"

#include "engine/graphics/animation.h"
#include "engine/graphics/timelinelookup.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/script.h"
#include "engine/ui/windowmanager.h"

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <lua.hpp>

namespace ZB50 {

namespace {

// The key frame that stands for any position outside the timeline: a pause.
const T2dKeyFrame kBuiltInPause{kKeyFrameTimePause, 0, kKeyFrameTimeOnly, TString(), TString()};

const char* const kRewindMessage =
    "Zestbox doesn't support arbitrary time offsets within a keyframed animation; rewinding.";

// Lua numbers reach integer fields truncated; out-of-range values saturate
// instead of overflowing the conversion.
int32_t TruncateToInt(double value) {
    // NaN fails both range comparisons below and would reach the cast, whose result is then
    // undefined, so it is answered first.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Keys of "gAnimData" count up for the process: an address cut to 32 bits
// could name two live instances alike.
TString NextLuaKey() {
    static std::atomic<uint64_t> counter{0};
    char text[32];
    std::snprintf(text, sizeof text, "0x%08" PRIx64, ++counter);
    return TString(text);
}

TScript* UiScript() {
    TWindowManager* manager = TWindowManager::GetInstance();
    if (manager == nullptr) return nullptr;
    return dynamic_cast<TScript*>(manager->GetScript());
}

// Pushes gAnimData (made when a script lost it).
void PushAnimData(lua_State* L) {
    lua_pushstring(L, "gAnimData");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, "gAnimData");
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

// A field of the table on top as text ("" when absent or not text-like), cleared.
TString TakeText(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    TString value;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        lua_pushvalue(L, -1); // lua_tolstring converts numbers in place: convert a copy
        size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        value = TString(bytes, static_cast<int32_t>(length));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return value;
}

// A number field of the table on top, kLuaFieldUnset when absent.
double TakeNumber(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    double value = kLuaFieldUnset;
    // A value that is neither nil nor convertible to a number counts as 0. A script that writes
    // -100 itself is read as having left the field unset.
    if (!lua_isnil(L, -1)) value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    return value;
}

// The instance's table outlives the chunk, so RunLuaKeyFrame clears each field it acts on;
// otherwise a jumpto from one key frame would be obeyed again after the next chunk.
void ClearField(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_pushnil(L);
    lua_rawset(L, -3);
}

} // namespace

// ---- TAnimationInstance ------------------------------------------------------------

TAnimationInstance::TAnimationInstance(const std::shared_ptr<TAnimation>& animation,
                                       const std::shared_ptr<TClock>& clock)
    : animation(animation), clock(clock) {
    if (!this->clock) {
        this->clock = CreateClock();
        this->clock->Resume();
    }
    startTime = ClockTime();
}

// Unsigned subtraction keeps the difference defined when the clock wraps. With a start of 1000 and
// a clock at 1250 it gives 250; while paused, pauseTime replaces the clock and the answer stands
// still.
int32_t TAnimationInstance::ElapsedMs() const {
    const int32_t now = paused ? pauseTime : ClockTime();
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(startTime));
}

void TAnimationInstance::Update() {
    const int32_t now = ClockTime();
    if (now < startTime) startTime = now;
}

float TAnimationInstance::GetElapsed() const {
    const int32_t now = paused ? pauseTime : ClockTime();
    return static_cast<float>(static_cast<uint32_t>(now) - static_cast<uint32_t>(startTime)) / 1000.0f;
}

float TAnimationInstance::GetTime() const {
    // With a start of 1000 and a clock at 900, GetElapsed would answer about 4.29 million seconds,
    // which the clamp below would turn into the full duration, so this case is answered first.
    if (ClockTime() < startTime) return 0.0f;
    const float elapsed = GetElapsed();
    const float duration = animation ? animation->GetDuration() : 0.0f;
    if (elapsed < 0.0f) return 0.0f;
    return elapsed > duration ? duration : elapsed;
}

void TAnimationInstance::SetElapsed(float seconds) {
    // Written as a negated test so that NaN becomes 0 too.
    if (!(seconds > 0.0f)) seconds = 0.0f;
    const int32_t now = ClockTime();
    // The elapsed time is set by moving the start, not the clock: at clock time 5000, 1.5 seconds
    // gives a start of 3500.
    startTime = static_cast<int32_t>(static_cast<uint32_t>(now) -
                                     static_cast<uint32_t>(TruncateToInt(double(seconds) * 1000.0)));
    // While paused the elapsed time is pauseTime less startTime, so pauseTime must move to the
    // same clock reading or the requested value would not be read back.
    if (paused) pauseTime = now;
}

void TAnimationInstance::SetPaused(bool pause) {
    if (pause && !paused) {
        pauseTime = ClockTime();
        paused = true;
    } else if (!pause && paused) {
        // The start moves on by the length of the pause. Started at 1000, paused at 3000 and
        // resumed at 8000, it becomes 6000, and the elapsed time is 2000 as before the pause.
        startTime =
            static_cast<int32_t>(static_cast<uint32_t>(startTime) +
                                 (static_cast<uint32_t>(ClockTime()) - static_cast<uint32_t>(pauseTime)));
        pauseTime = 0;
        paused = false;
    }
}

void TAnimationInstance::SetAnimation(const std::shared_ptr<TAnimation>& newAnimation) {
    animation = newAnimation;
}

void TAnimationInstance::SetClock(const std::shared_ptr<TClock>& newClock) {
    clock = newClock;
}

void TAnimationInstance::Stop() {
    pauseTime = 0;
    paused = false;
    animation.reset();
}

// ---- T2dAnimationInstance ----------------------------------------------------------

std::shared_ptr<TKeyFramedAnimation> AsKeyFramedAnimation(const std::shared_ptr<TAnimation>& animation) {
    // The concrete type is checked, not only the class test: an animation
    // that stands for a timeline answers the timeline's class ids too.
    for (std::shared_ptr<TAnimation> a = animation; a; a = a->GetTarget()) {
        if (!a->IsA(T2dAnimation::GetClassId())) return {};
        if (auto keyFramed = std::dynamic_pointer_cast<TKeyFramedAnimation>(a)) return keyFramed;
    }
    return {};
}

T2dAnimationInstance::T2dAnimationInstance(const std::shared_ptr<TAnimation>& animation,
                                           const std::shared_ptr<TClock>& clock)
    : TAnimationInstance(animation, clock), keyFramed(AsKeyFramedAnimation(animation)), luaKey(NextLuaKey()) {
    lastElapsedMs = ElapsedMs();
}

std::shared_ptr<T2dAnimationInstance>
T2dAnimationInstance::Create(const std::shared_ptr<TAnimation>& animation,
                             const std::shared_ptr<TClock>& clock) {
    return std::make_shared<T2dAnimationInstance>(animation, clock);
}

T2dAnimationInstance::~T2dAnimationInstance() {
    if (!luaRegistered) return;
    TScript* script = UiScript();
    if (script == nullptr || script->GetOwnState() == nullptr) return;
    lua_State* L = script->GetOwnState();
    PushAnimData(L);
    lua_pushstring(L, luaKey.c_str());
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void T2dAnimationInstance::SetAnimation(const std::shared_ptr<TAnimation>& newAnimation) {
    TAnimationInstance::SetAnimation(newAnimation);
    keyFramed = AsKeyFramedAnimation(newAnimation);
}

void T2dAnimationInstance::SetClock(const std::shared_ptr<TClock>& newClock) {
    // Read before the clock changes, because startTime only has meaning against the old clock.
    const float elapsed = GetElapsed();
    TAnimationInstance::SetClock(newClock);
    SetElapsed(elapsed);
}

void T2dAnimationInstance::SetElapsed(float seconds) {
    TAnimationInstance::SetElapsed(seconds);
    running = true;
    index = 0;
    timeBalance = 0;
    lastElapsedMs = ElapsedMs();
    if (seconds > 0.0f) LogLine(kRewindMessage);
}

TAssetPtr T2dAnimationInstance::TakePendingTexture() {
    TAssetPtr texture = std::move(pendingTexture);
    pendingTexture.reset();
    return texture;
}

int32_t T2dAnimationInstance::KeyFrameCount() const {
    return keyFramed ? keyFramed->GetKeyFrameCount() : 0;
}

const T2dKeyFrame& T2dAnimationInstance::CurrentKeyFrame() const {
    const T2dKeyFrame* k = keyFramed ? keyFramed->GetKeyFrame(index) : nullptr;
    return k != nullptr ? *k : kBuiltInPause;
}

// Must follow a step of index, since only an index equal to the count is taken as the end. With 5
// key frames, index 5 goes back to 4 and the texture frame stays as it was; an empty timeline ends
// with index -1.
bool T2dAnimationInstance::CheckEnd() {
    const int32_t count = KeyFrameCount();
    if (index != count) return false;
    index = count - 1;
    running = false;
    return true;
}

int32_t T2dAnimationInstance::RunCommand() {
    const T2dKeyFrame& k = CurrentKeyFrame();
    switch (k.type) {
    case kKeyFrameShow:
        textureFrame = k.frame;
        [[fallthrough]];
    case kKeyFrameTimeOnly: {
        if (k.time == kKeyFrameTimePause) {
            SetPaused(true);
            return 1;
        }
        const int32_t t = keyFramed ? keyFramed->KeyFrameTime(k, defaultTime) : 0;
        // A key frame of no time holds the timeline: it runs again every step.
        return t != 0 ? t : 1;
    }
    case kKeyFrameJumpTo: {
        const int32_t target = LeadingInteger(k.argument);
        index = target;
        if (target < 0 || target >= KeyFrameCount()) {
            LogLine(
                FormatTyped("Animation failure: Timeline %s has a jumpto command that references an illegal "
                            "keyframe %d",
                            keyFramed ? keyFramed->GetName() : TString(), target));
            index = 0;
        }
        return CheckEnd() ? 1 : 0;
    }
    case kKeyFrameSwitchTimeline: {
        const TString target = k.argument; // the switch replaces the timeline that holds k
        if (SwitchToTimeline(target)) return 1;
        LogLine(FormatTyped("Animation switch-to command has invalid target animation %s", target));
        // Skipped, or the same key frame would fail again at once for ever.
        ++index;
        return CheckEnd() ? 1 : 0;
    }
    case kKeyFrameLua:
        return RunLuaKeyFrame(k);
    case kKeyFrameComment:
        ++index;
        return CheckEnd() ? 1 : 0;
    default:
        return CheckEnd() ? 1 : 0;
    }
}

int32_t T2dAnimationInstance::RunCommands() {
    // With 3 key frames at most 4 commands run before the timeline is held for 1 millisecond,
    // which keeps two jumps that point at each other from hanging Update.
    const int32_t limit = KeyFrameCount() + 1;
    for (int32_t i = 0; i < limit; ++i) {
        const int32_t wait = RunCommand();
        if (wait != 0) return wait;
    }
    if (!loopReported) {
        loopReported = true;
        LogLine(FormatTyped("Animation failure: Timeline %s jumps in a circle that takes no time",
                            keyFramed ? keyFramed->GetName() : TString()));
    }
    return 1;
}

TString T2dAnimationInstance::TimelineName() const {
    if (!keyFramed) return TString();
    TAssetPtr owner = keyFramed->GetOwner();
    const TTimelineLookup& lookup = GetTimelineLookup();
    if (owner && lookup.getName) return FormatTyped("%s<%s>", lookup.getName(owner), keyFramed->GetName());
    return keyFramed->GetName();
}

void T2dAnimationInstance::EnsureLuaData() {
    if (luaRegistered) return;
    TScript* script = UiScript();
    if (script == nullptr || script->GetOwnState() == nullptr) return;
    lua_State* L = script->GetOwnState();
    PushAnimData(L);
    lua_pushstring(L, luaKey.c_str());
    lua_newtable(L);
    lua_pushstring(L, "defaultframetime");
    lua_pushnumber(L, defaultTime);
    lua_rawset(L, -3);
    lua_pushstring(L, "stack");
    lua_newtable(L);
    lua_rawset(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    luaRegistered = true;
}

int32_t T2dAnimationInstance::RunLuaKeyFrame(const T2dKeyFrame& keyFrame) {
    // Second visit to a key frame that set a delay or a texture frame: its chunk has already run,
    // so the walk goes on at resumeIndex. For key frame 4 without a jumpto that is 5, whose
    // command runs now.
    if (pending) {
        pending = false;
        index = resumeIndex;
        return RunCommand();
    }
    const int32_t here = index;
    int32_t next = here + 1;
    int32_t answer = 0;

    EnsureLuaData();
    TScript* script = UiScript();
    lua_State* L = script != nullptr ? script->GetOwnState() : nullptr;
    if (L == nullptr || !luaRegistered) {
        LogLine("Animation Lua key frame skipped: no user-interface script");
        index = next;
        return CheckEnd() ? 1 : 0;
    }

    // thisAnim and its "current" record are set as values, never pasted into
    // the chunk's source: timeline names come from data.
    const TString code = keyFrame.argument; // the key frame may switch away from its timeline
    PushAnimData(L);
    lua_pushstring(L, luaKey.c_str());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    lua_pushstring(L, "thisAnim");
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "current");
        lua_newtable(L);
        lua_pushstring(L, "a");
        lua_pushstring(L, TimelineName().c_str());
        lua_rawset(L, -3);
        lua_pushstring(L, "kf");
        lua_pushnumber(L, here);
        lua_rawset(L, -3);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);

    script->DoLuaString(code);

    // thisAnim is fetched afresh because the chunk may have assigned something else to it; without
    // a table there are no answers to read and the timeline just goes on to the next key frame.
    lua_pushstring(L, "thisAnim");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        index = next;
        return CheckEnd() ? 1 : answer;
    }
    const TString jumpTo = TakeText(L, "jumpto");
    const TString switchTo = TakeText(L, "switchtotimeline");
    const double delay = TakeNumber(L, "delay");
    const double frame = TakeNumber(L, "textureframe");
    const double newDefault = TakeNumber(L, "defaulttime");

    // Applied before delay and textureframe, so a chunk that sets defaulttime to 50 and a texture
    // frame has that frame's time resolved with 50 as the default.
    if (newDefault != kLuaFieldUnset) {
        ClearField(L, "defaulttime");
        defaultTime = TruncateToInt(newDefault);
    }
    if (!switchTo.IsEmpty()) {
        ClearField(L, "switchtotimeline");
        if (SwitchToTimeline(switchTo)) {
            answer = 1;
            // Without further fields this leaves index at -1, from which Update starts at key
            // frame 0; a jumpto in the same chunk is looked up in the new timeline, since
            // keyFramed has already changed.
            next = -1;
        } else {
            LogLine(FormatTyped(
                "Animation Lua command failed: switchtotimeline target timeline [%s] not found.", switchTo));
        }
    }
    if (!jumpTo.IsEmpty()) {
        ClearField(L, "jumpto");
        next = LeadingInteger(jumpTo);
        if (next == 0 && jumpTo.CharAt(0) != '0') {
            next = keyFramed ? keyFramed->FindKeyFrame(jumpTo) : -1;
            if (next < 0) {
                // As a label in a file resolves: logged, and the timeline
                // starts again rather than stopping on a hidden pause.
                LogLine(FormatTyped("Frame name not found: %s", jumpTo));
                next = 0;
            }
        }
    }
    const bool hasDelay = delay != kLuaFieldUnset;
    if (hasDelay) {
        ClearField(L, "delay");
        // The real destination waits in resumeIndex while index stays on this key frame, so the
        // delay comes before the next key frame's command.
        resumeIndex = next;
        next = here;
        pending = true;
        const int32_t ms = TruncateToInt(delay);
        if (ms == kKeyFrameTimePause) {
            SetPaused(true);
            answer = 1;
        } else {
            answer = keyFramed ? keyFramed->ResolveFrameTime(ms, defaultTime) : 0;
        }
    }
    if (frame != kLuaFieldUnset) {
        ClearField(L, "textureframe");
        // With a delay, resumeIndex already holds the destination and next is this key frame;
        // storing it again would run this chunk once more instead of moving on.
        if (!pending) {
            resumeIndex = next;
            next = here;
            pending = true;
        }
        textureFrame = TruncateToInt(frame);
        // Without a delay the texture frame is shown for the default frame time; with one, the
        // delay set above is the wait.
        if (!hasDelay && keyFramed) answer = keyFramed->ResolveFrameTime(kKeyFrameTimeDefault, defaultTime);
    }
    lua_pop(L, 1);

    index = next;
    return CheckEnd() ? 1 : answer;
}

// Nothing changes when the name is not found. A name with '<' gives its file too: "walk<run>" asks
// for the texture "walk" and its timeline "run"; a plain name is looked up in the texture that
// owns the present timeline.
bool T2dAnimationInstance::SwitchToTimeline(const TString& name) {
    const TTimelineLookup& lookup = GetTimelineLookup();
    std::shared_ptr<TKeyFramedAnimation> timeline;
    if (name.FindChar('<') >= 0) {
        TAssetPtr texture = lookup.getTexture ? lookup.getTexture(AssetNameBeforeItem(name)) : TAssetPtr();
        if (texture && lookup.getTimeline) timeline = lookup.getTimeline(texture, ExtractAngleTag(name));
        if (timeline) pendingTexture = texture;
    } else if (keyFramed) {
        TAssetPtr owner = keyFramed->GetOwner();
        if (owner && lookup.getTimeline) timeline = lookup.getTimeline(owner, name);
    }
    if (!timeline) return false;
    SetAnimation(timeline);
    index = -1;
    textureFrame = -1;
    switched = true;
    return true;
}

void T2dAnimationInstance::SetPaused(bool pause) {
    const bool resuming = !pause && paused;
    TAnimationInstance::SetPaused(pause);
    // Only a pause key frame is stepped past; a pause set from outside on a key frame with a time
    // keeps its place and the wait left in timeBalance.
    if (!resuming || CurrentKeyFrame().time != kKeyFrameTimePause) return;
    ++index;
    if (index == KeyFrameCount()) {
        --index;
        running = false;
        return;
    }
    // A wait is kept as a negative balance: an answer of 100 makes timeBalance -100, which Update
    // fills up with passing time.
    timeBalance = -RunCommands();
}

void T2dAnimationInstance::Update() {
    TAnimationInstance::Update();
    const int32_t now = ElapsedMs();
    // An index of -1 means a timeline that has not started, at first or after a switch, so it is
    // run even when no time has passed.
    if ((now == lastElapsedMs && index != -1) || !running) return;

    int32_t switches = 0;
    // Taken once: time a timeline spent before it switched away is not run
    // again on the timeline it switched to.
    bool deltaTaken = false;
    int32_t delta = 0;
    for (;;) {
        // Loop A: (re)start the timeline.
        if (paused) {
            // Time spent paused is not owed to the key frame after the pause.
            lastElapsedMs = now;
            return;
        }
        // textureFrame is tested as well because a Lua chunk that switches and jumps leaves index
        // at the jump's target; a textureFrame of -1 then still asks for a restart.
        if (index == -1 || textureFrame == -1) {
            if (index == -1) index = 0;
            textureFrame = 0;
            timeBalance = 0;
            timeBalance -= RunCommands();
            if (switched) {
                switched = false;
                // After 16 switches the next one ends this Update, so timelines that switch back
                // and forth cannot hang it; the new timeline is left to a later call.
                if (!running || ++switches > kMaxTimelineSwitchesPerUpdate) {
                    lastElapsedMs = now;
                    return;
                }
                continue;
            }
        }
        if (!deltaTaken) {
            deltaTaken = true;
            delta = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(lastElapsedMs));
            if (delta > kAnimationCatchUpMs) delta = kAnimationCatchUpMs;
        }

        bool restart = false;
        for (;;) {
            // Loop B: serve the current key frame's time, then the next commands.
            const T2dKeyFrame& k = CurrentKeyFrame();
            // Suppose timeBalance is -70 and delta is 80: the wait is over with 10 left. index
            // moves on, delta becomes 10, a next wait of 100 sets timeBalance to -100, and the
            // next pass stores -90 and returns, so surplus time is not lost.
            if (!running || timeBalance + delta < 0) {
                timeBalance += delta;
                lastElapsedMs = now;
                return;
            }
            // A key frame whose time is 0 is not stepped past, and its command runs again.
            if (keyFramed && keyFramed->KeyFrameTime(k, defaultTime) != 0) {
                ++index;
                if (CheckEnd()) return;
            }
            delta += timeBalance;
            timeBalance = 0;
            timeBalance -= RunCommands();
            if (paused) {
                switched = false;
                lastElapsedMs = now;
                return;
            }
            if (switched) {
                switched = false;
                if (!running || ++switches > kMaxTimelineSwitchesPerUpdate) {
                    lastElapsedMs = now;
                    return;
                }
                // delta keeps what the old timeline did not use, and the new one gets only that
                // rest.
                restart = true;
                break;
            }
        }
        if (!restart) return;
    }
}

} // namespace ZB50
