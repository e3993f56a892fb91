#include "engine/telemetry/metricsfile.h"

#include "engine/platform/clock.h"
#include "engine/platform/file.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/xmlfile.h"

#include <cstring>
#include <ctime>
#include <string>
#include <tinyxml.h>

namespace ZB50 {
namespace {

constexpr char kUserPrefix[] = "user:";
constexpr char kRecordEnd[] = "\r\n";

// A name below the user data folder for a file name that starts with "/".
TString UserFileName(const TString& folder, const TString& fileName) {
    if (folder.IsEmpty()) return TString();
    const char* name = fileName.c_str();
    return TString(kUserPrefix) + TString(name[0] == '/' ? name + 1 : name);
}

bool IsPlainFileName(const char* name) {
    return name[0] != '\0' && std::strpbrk(name, "/\\") == nullptr && std::strstr(name, "..") == nullptr;
}

} // namespace

// ---- state values ----------------------------------------------

MetricsFile::MetricsFile() : mStartTime(GetEngineTimer()) {}

MetricsFile::~MetricsFile() = default;

void MetricsFile::SetValue(const TString& key, const TString& value) {
    mValues[key] = value;
}

TString MetricsFile::GetValue(const TString& key) const {
    const auto found = mValues.find(key);
    return found != mValues.end() ? found->second : TString();
}

// ---- timers -------------------------------------------------------------------------

void MetricsFile::StartTimer(const TString& name) {
    TTimer& timer = mTimers[name];
    if (timer.running) return;
    timer.value -= GetEngineTimer();
    timer.running = true;
}

void MetricsFile::StopTimer(const TString& name) {
    TTimer& timer = mTimers[name];
    if (!timer.running) return;
    timer.value += GetEngineTimer();
    timer.running = false;
}

void MetricsFile::RestartTimer(const TString& name) {
    TTimer& timer = mTimers[name];
    timer.value = 0u - GetEngineTimer();
    timer.running = true;
}

void MetricsFile::SetTimerTime(const TString& name, int32_t milliseconds) {
    TTimer& timer = mTimers[name];
    timer.value = uint32_t(milliseconds);
    timer.running = false;
}

void MetricsFile::TouchTimer(const TString& name) {
    mTimers.try_emplace(name);
}

bool MetricsFile::HasTimer(const TString& name) const {
    return mTimers.count(name) != 0;
}

int32_t MetricsFile::GetTimerTime(const TString& name) const {
    const auto found = mTimers.find(name);
    if (found == mTimers.end()) return 0;
    const TTimer& timer = found->second;
    return int32_t(timer.running ? timer.value + GetEngineTimer() : timer.value);
}

// ---- play time ----------------------------------------------------------------------

uint32_t MetricsFile::GetPlayTimeThisRun() const {
    return GetEngineTimer() - mStartTime;
}

uint32_t MetricsFile::GetTotalPlayTime() const {
    return mStoredPlayTime + GetPlayTimeThisRun();
}

void MetricsFile::ReadStoredPlayTime() {
    const TString path = GetPlayTimePath();
    if (path.IsEmpty()) return;
    TFile file;
    if (!file.Open(path, kFileRead)) return;
    uint8_t bytes[kPlayTimeFileBytes] = {};
    // A short file is not half-read into the total.
    if (file.Read(bytes, kPlayTimeFileBytes) != kPlayTimeFileBytes) return;
    uint32_t stored = 0;
    for (int i = kPlayTimeFileBytes - 1; i >= 0; --i)
        stored = (stored << 8) | bytes[i];
    mStoredPlayTime = stored;
}

void MetricsFile::WriteTotalPlayTime() {
    const TString path = GetPlayTimePath();
    if (path.IsEmpty()) return;
    TFile file;
    // Written whole each time: through a link it would cut another file short.
    if (!file.Open(path, kFileWrite | kFileNoLinks)) return;
    const uint32_t total = GetTotalPlayTime();
    uint8_t bytes[kPlayTimeFileBytes];
    for (int i = 0; i < kPlayTimeFileBytes; ++i)
        bytes[i] = uint8_t(total >> (8 * i));
    file.Write(bytes, kPlayTimeFileBytes);
}

// ---- output -------------------------------------------------------------------------

void MetricsFile::SetOutputFolder(const TString& folder) {
    mOutputFolder = folder;
}

bool MetricsFile::SetOutputFileName(const TString& name) {
    const char* text = name.c_str();
    const char* plain = text[0] == '/' ? text + 1 : text;
    if (!IsPlainFileName(plain)) {
        LogLine(
            FormatTyped("Metrics: output file \"%s\" refused: it must be a file name in the user data folder",
                        name.c_str()));
        return false;
    }
    mOutputFileName = TString("/") + TString(plain);
    return true;
}

TString MetricsFile::GetOutputPath() const {
    return UserFileName(mOutputFolder, mOutputFileName);
}

TString MetricsFile::GetPlayTimePath() const {
    return UserFileName(mOutputFolder, kPlayTimeFileName);
}

TString MetricsFile::FormatHeader() const {
    const std::tm now = GetLocalTime();
    // Every record has one: printf, checked by the compiler, costs a fraction
    // of the type-checked formatter, which took most of a record's time.
    return TString::Format("%02d.%02d.%04d,%02d:%02d:%02d,%d", now.tm_mday, now.tm_mon + 1,
                           now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec,
                           int(GetTotalPlayTime() / kMillisecondsPerSecond));
}

TString MetricsFile::FormatField(const TString& text) {
    // Quotes doubled in one pass over the bytes.
    const char* bytes = text.c_str();
    std::string quoted;
    quoted.reserve(static_cast<std::size_t>(text.ByteLength()));
    for (const char* c = bytes; *c != '\0'; ++c) {
        quoted += *c;
        if (*c == '"') quoted += '"';
    }
    const TString doubled(quoted.data(), static_cast<int32_t>(quoted.size()));
    const char* field = doubled.c_str();
    // A line break, carriage return or quote would split or corrupt the record.
    const bool bare = field[0] >= '0' && field[0] <= '9' && std::strpbrk(field, ",\r\n\"") == nullptr;
    return bare ? doubled : TString("\"") + doubled + TString("\"");
}

void MetricsFile::AppendRecord(const TString& name, const std::vector<TString>& fields) {
    const TString path = GetOutputPath();
    if (path.IsEmpty()) return;
    // Gathered in a buffer that grows by doubling: a record of many fields
    // stays linear.
    std::string line = std::string(name.c_str()) + "," + FormatHeader().c_str();
    for (const TString& field : fields) {
        const TString formatted = FormatField(field);
        line += ',';
        line.append(formatted.c_str(), static_cast<std::size_t>(formatted.ByteLength()));
    }
    line += kRecordEnd;
    // Opening costs far more than a line: a file of many small records would
    // spend its time there. Asking whether the file is still at its name
    // costs far less, and a file deleted or moved since would take the
    // records where nobody reads them.
    if (mOutput && (mOutputOpenPath != path.c_str() || !mOutput->IsAtItsPlace())) mOutput.reset();
    if (!mOutput) {
        auto file = std::make_unique<TFile>();
        if (!file->Open(path, kFileAppend | kFileNoLinks)) {
            const TOpenRefusal refusal = file->GetOpenRefusal();
            if ((refusal == TOpenRefusal::kLink || refusal == TOpenRefusal::kHardLinked ||
                 refusal == TOpenRefusal::kNotRegular) &&
                !mOutputRefusalLogged) {
                mOutputRefusalLogged = true;
                LogLine(FormatTyped("Metrics: output file \"%s\" refused: %s", path.c_str(),
                                    DescribeOpenRefusal(refusal)));
            }
            return;
        }
        mOutputRefusalLogged = false;
        mOutput = std::move(file);
        mOutputOpenPath = path.c_str();
    }
    const auto size = static_cast<int32_t>(line.size());
    // A record that did not get through closes the file, as when it cannot
    // be opened: the next record starts on a fresh open.
    if (mOutput->Write(line.data(), size) != size || !mOutput->Flush()) mOutput.reset();
}

void MetricsFile::WriteComputerSpecs() {
    if (mOutputFolder.IsEmpty()) return;
    SetSetting("getspecs", mOutputFolder);
    const TString specs = GetSetting("specs", TString());
    if (specs.IsEmpty()) return;
    TiXmlDocument document;
    ParseXmlText(document, specs.c_str(), "setting specs");
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) return;
    std::vector<TString> names, values;
    // The platform's machine report keeps each item as an attribute of the
    // root; items written as child elements follow them.
    for (const TiXmlAttribute* item = root->FirstAttribute(); item != nullptr; item = item->Next()) {
        names.emplace_back(item->Name());
        values.emplace_back(item->Value());
    }
    for (const TiXmlElement* item = root->FirstChildElement(); item != nullptr;
         item = item->NextSiblingElement()) {
        names.emplace_back(item->Value());
        const char* text = item->GetText();
        values.emplace_back(text != nullptr ? text : "");
    }
    AppendRecord(kSpecFieldsRecordName, names);
    AppendRecord(kSpecsRecordName, values);
}

} // namespace ZB50
