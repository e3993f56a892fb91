#include "engine/core/daefile.h"

#include "engine/platform/log.h"

namespace ZB50 {

TClassId TDaeFile::GetClassId() {
    return MakeClassId(&TDaeFile::GetClassId);
}

// The COLLADA reader's entry point. Until it is linked in here, every ".dae"
// container fails to load, with this line.
bool TDaeFile::ReadItems() {
    LogLine(TString::Format("TDaeFile::Process : no COLLADA reader to load %s", mFileName.c_str()));
    return false;
}

} // namespace ZB50
