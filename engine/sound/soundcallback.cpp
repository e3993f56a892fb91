/*
 * Takes a dying callback out of the sound manager, if one exists.
 */
#include "engine/sound/soundcallback.h"

#include "engine/sound/soundmanager.h"

namespace ZB50 {

TSoundCallBack::~TSoundCallBack() {
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->RemoveCallback(this);
}

} // namespace ZB50
