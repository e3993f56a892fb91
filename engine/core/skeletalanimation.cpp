/*
 * Builds bone animations from messages, samples them by node id and time, and writes them back. A
 * message passes through BuildAnimationChannel into the TSkeletalAnimation constructor, which
 * drops incomplete channels and indexes the rest by key. Sample relies on that filtering: it finds
 * a channel, turns the time into a fractional key position and blends the two neighbouring keys.
 * Get3dAnimation and T3dAnimationInstance connect such animations to playback with a clock and a
 * weight.
 */
#include "engine/core/skeletalanimation.h"
#include "engine/core/y3dconvert.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/collate.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <cmath>

namespace ZB50 {

namespace {

TString ToTString(const std::string& text) {
    return TString(text.data(), static_cast<std::int32_t>(text.size()));
}

// The rotation count rules the channel. Sample uses it as the bound for all three lists without
// further checks, so shorter translations or scales would be read past their end. Longer ones are
// accepted: 3 rotations with 4 translations pass, and the fourth translation is not sampled.
bool IsComplete(const TSkeletalAnimation::TChannel& channel) {
    return !channel.rotations.empty() && channel.translations.size() >= channel.rotations.size() &&
           channel.scales.size() >= channel.rotations.size();
}

void LogIncompleteChannel(const TString& channelKey, std::size_t rotations, std::size_t translations,
                          std::size_t scales) {
    LogLine(TString::Format("Warning: animation channel %s has %zu rotations, %zu translations and %zu scales; "
                            "it is left out",
                            channelKey.c_str(), rotations, translations, scales));
}

} // namespace

TClassId T3dAnimation::GetClassId() {
    // The id is made from this function's own address, so every class that is to be told apart
    // needs a GetClassId of its own.
    return MakeClassId(&T3dAnimation::GetClassId);
}

bool T3dAnimation::IsA(TClassId id) const {
    return id == GetClassId() || TAnimation::IsA(id);
}

TSkeletalAnimation::TSkeletalAnimation(const TString& name, const std::vector<TChannel>& channels, float duration)
    : T3dAnimation(name), mDuration(duration) {
    mChannels.reserve(channels.size());
    for (const TChannel& channel : channels) {
        if (IsComplete(channel)) {
            mChannels.push_back(channel);
        } else {
            LogIncompleteChannel(channel.key, channel.rotations.size(), channel.translations.size(),
                                 channel.scales.size());
        }
    }
    // Indexed only once mChannels is complete: the views point into the key strings, and a growing
    // vector could move those. For the same reason mChannels must not change afterwards. emplace
    // ignores a key already present, so the first channel wins, as in the walk in FindChannel.
    mChannelsByKey.reserve(mChannels.size());
    for (std::size_t i = 0; i < mChannels.size(); ++i)
        mChannelsByKey.emplace(mChannels[i].key.c_str(), i);
    SetLoadState(kAssetLoaded);
}

TClassId TSkeletalAnimation::GetClassId() {
    return MakeClassId(&TSkeletalAnimation::GetClassId);
}

bool TSkeletalAnimation::IsA(TClassId id) const {
    return id == GetClassId() || T3dAnimation::IsA(id);
}

int TSkeletalAnimation::GetKeyCount() const {
    // Channels with a single key are passed over because they hold one constant pose and say
    // nothing about spacing. Channels of 1, 5 and 3 keys give 5.
    for (const TChannel& channel : mChannels)
        if (channel.rotations.size() >= 2) return static_cast<int>(channel.rotations.size());
    return 0;
}

float TSkeletalAnimation::GetFrameRate() const {
    // 5 keys over 2 seconds give 2.5 keys per second. Sample rules out a duration that is zero,
    // negative or not finite before it calls this.
    return static_cast<float>(GetKeyCount()) / mDuration;
}

const TSkeletalAnimation::TChannel* TSkeletalAnimation::FindChannel(const TString& nodeId) const {
    // A collation library may call other texts equal: its comparison decides.
    if (TDllCollateHandler::Get()) {
        for (const TChannel& c : mChannels)
            if (c.key.Compare(nodeId) == 0) return &c;
        return nullptr;
    }
    const auto it = mChannelsByKey.find(nodeId.c_str());
    return it == mChannelsByKey.end() ? nullptr : &mChannels[it->second];
}

bool TSkeletalAnimation::Sample(const TString& nodeId, float time, TVec4& rotation, TVec3& translation,
                                TVec3& scale) const {
    // A time that is not a number falls to 0 with the negative ones.
    if (time >= mDuration) time = mDuration;
    // Comes after the upper limit so that a negative duration, just copied into time, is raised to
    // 0 as well.
    if (!(time > 0.0f)) time = 0.0f;

    const TChannel* channel = FindChannel(nodeId);
    // Nothing has been written to the results up to here, which keeps the promise that a false
    // return leaves them untouched.
    if (channel == nullptr) return false;

    const int count = static_cast<int>(channel->rotations.size());
    const bool timed = std::isfinite(mDuration) && mDuration > 0.0f;
    // One key needs no blending, and without a usable duration there is no key rate, so both cases
    // take key 0. It exists because incomplete channels were left out at construction.
    if (count == 1 || !timed) {
        rotation = channel->rotations[0];
        translation = channel->translations[0];
        scale = channel->scales[0];
        return true;
    }

    // Clamped while still a float: a huge or NaN position never reaches the
    // integer conversion.
    const float last = static_cast<float>(count - 1);
    // With 5 keys over 2 seconds, time 1.0 gives x = 2.5, halfway between keys 2 and 3. Time 1.6
    // gives x = 4, the last key, which is then held to the end. A channel of 3 keys in the same
    // animation uses the same rate, so it reaches its last key at 0.8 seconds and stays there.
    float x = GetFrameRate() * time;
    if (!(x > 0.0f)) x = 0.0f;
    if (x > last) x = last;
    const int key = static_cast<int>(x);
    const int next = std::min(key + 1, count - 1);
    // Only the last key meets itself here, because next is limited to count - 1.
    if (key == next) {
        rotation = channel->rotations[key];
        translation = channel->translations[key];
        scale = channel->scales[key];
        return true;
    }
    // The fraction lies from 0 up to but not including 1. For x = 2.5 it is 0.5, so both keys
    // count equally. Rotations are interpolated on the sphere, while translations and scales are
    // mixed linearly.
    const float f = x - static_cast<float>(key);
    rotation = SlerpQuaternion(TQuat(channel->rotations[key]), TQuat(channel->rotations[next]), f);
    translation = (1.0f - f) * channel->translations[key] + f * channel->translations[next];
    scale = (1.0f - f) * channel->scales[key] + f * channel->scales[next];
    return true;
}

void TSkeletalAnimation::SaveToMessage(ZbProtoBuf::SkeletalAnimation& message) const {
    message.set_name(name.c_str(), name.ByteLength());
    message.set_duration(GetDuration());
    for (const TChannel& channel : mChannels)
        SaveAnimationChannel(channel, *message.add_channels());
}

bool BuildAnimationChannel(TSkeletalAnimation::TChannel& channel,
                           const ZbProtoBuf::SkeletalAnimation::AnimationChannel& message) {
    // The message's bone name becomes the key that Sample compares with node ids. It is set before
    // the counts are checked, so the warning can name the channel and a rejected channel still has
    // its key changed.
    channel.key = ToTString(message.bone_name());
    const int rotations = message.rotations_size();
    if (rotations == 0 || message.translations_size() < rotations || message.scales_size() < rotations) {
        LogIncompleteChannel(channel.key, static_cast<std::size_t>(rotations),
                             static_cast<std::size_t>(message.translations_size()),
                             static_cast<std::size_t>(message.scales_size()));
        return false;
    }
    // assign replaces whatever the lists held, so a channel used before keeps no old keys. Surplus
    // translations and scales in the message are not copied.
    channel.rotations.assign(static_cast<std::size_t>(rotations), TVec4());
    channel.translations.assign(static_cast<std::size_t>(rotations), TVec3());
    channel.scales.assign(static_cast<std::size_t>(rotations), TVec3());
    for (int i = 0; i < rotations; ++i) {
        ReadVec4(message.rotations(i).value(), channel.rotations[i]);
        ReadVec3(message.translations(i), channel.translations[i]);
        ReadVec3(message.scales(i), channel.scales[i]);
    }
    return true;
}

void SaveAnimationChannel(const TSkeletalAnimation::TChannel& channel,
                          ZbProtoBuf::SkeletalAnimation::AnimationChannel& message) {
    message.set_bone_name(channel.key.c_str(), channel.key.ByteLength());
    for (std::size_t i = 0; i < channel.rotations.size(); ++i) {
        WriteVec4(channel.rotations[i], *message.add_rotations()->mutable_value());
        // A channel passed in directly may have short lists. Filling the gaps with default vectors
        // writes three lists of equal length, which BuildAnimationChannel accepts again if there
        // is at least one rotation.
        WriteVec3(i < channel.translations.size() ? channel.translations[i] : TVec3(),
                  *message.add_translations());
        WriteVec3(i < channel.scales.size() ? channel.scales[i] : TVec3(), *message.add_scales());
    }
}

std::shared_ptr<TSkeletalAnimation> BuildSkeletalAnimationFromMessage(const TString& baseName,
                                                                      const ZbProtoBuf::SkeletalAnimation& message) {
    std::vector<TSkeletalAnimation::TChannel> channels;
    channels.reserve(static_cast<std::size_t>(message.channels_size()));
    for (const auto& element : message.channels()) {
        TSkeletalAnimation::TChannel channel;
        if (BuildAnimationChannel(channel, element)) channels.push_back(std::move(channel));
    }
    const TString name = ToTString(message.name());
    auto animation = std::make_shared<TSkeletalAnimation>(name, channels, message.duration());
    // Without aliases: those would cut the name at a "." in a folder name.
    if (TAssetManager* manager = GetAssetManager()) manager->Add(baseName + "<" + name + ">", animation, false);
    return animation;
}

std::shared_ptr<T3dAnimation> Get3dAnimation(const std::shared_ptr<TAnimation>& animation) {
    if (!animation) return {};
    if (auto animation3d = std::dynamic_pointer_cast<T3dAnimation>(animation)) return animation3d;
    // Follows targets one step per call until a T3dAnimation turns up or a target is empty.
    return Get3dAnimation(animation->GetTarget());
}

T3dAnimationInstance::T3dAnimationInstance(const std::shared_ptr<TAnimation>& animation,
                                           const std::shared_ptr<TClock>& clock, float weight)
    : TAnimationInstance(animation, clock), mWeight(weight) {}

std::shared_ptr<T3dAnimationInstance> T3dAnimationInstance::Create(const std::shared_ptr<TAnimation>& animation,
                                                                   const std::shared_ptr<TClock>& clock,
                                                                   float weight) {
    return std::make_shared<T3dAnimationInstance>(animation, clock, weight);
}

} // namespace ZB50
