// A saved scene-state text from arbitrary bytes, read by one object of each
// kind that keeps a record of its own, and by the section and act readers.

#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const hxStr text(bytes.c_str());
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    for (const char* name : {"Background", "PCK-Key", "PCK-Key2", "MSK-curtain", "NAVN-hall",
                             "INV-key-rusty_key", "TLZ-saw-old_saw", "SUBH1-drawer", "PCK-End"})
        list.layerObjectAdd(name, 0);
    list.stateRead(text);

    const hxStr section = scenestate::SectionGet(text);
    bool actFound = false;
    scenestate::SectionHas(section, "ACT1", "0,", actFound);
    scenestate::SectionAdd(section, "ACT2", "3,");
    bool reactivate = false;
    scenestate::ActNumberFromText(text, reactivate);
    return 0;
}
