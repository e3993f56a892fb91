/*
 * Services the sound manager from a worker thread until told to stop.
 */
#include "engine/sound/soundthread.h"

#include "engine/sound/soundmanager.h"

#include <chrono>
#include <thread>

namespace ZB50 {

TSoundThread::~TSoundThread() {
    Join();
}

void TSoundThread::Run(const std::atomic<bool>* stop) {
    // The flag is read once per pass, so a join may wait out a sleep and a service.
    while (!stop->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSoundServicePeriodMs));
        if (TSoundManager* manager = TSoundManager::GetInstance()) manager->ServiceInstances();
    }
}

} // namespace ZB50
