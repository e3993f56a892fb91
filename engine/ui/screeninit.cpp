/*
 * Holds the window script's Lua prelude as one constant text and hands out its address and length.
 * In that text, a window description becomes a closure, and running the closure creates the
 * window, runs the closures of its children and then closes it off. Dialogs push a modal level,
 * read their script into it and wait in the coroutine until a close message names that level.
 * Waiting goes through WaitForMessage, which also runs queued commands, and gReturnValue carries a
 * dialog's answer back to the caller that opened it.
 */
#include "engine/ui/screeninit.h"

namespace ZB50 {

namespace {

// The raw string ends at the first closing parenthesis followed by lua and a quote, so the script
// must not contain that sequence. Alignment constants are meant to be added: horizontal values use
// 0 to 2 and vertical ones 0, 4 or 8, so kPushButtonAlignment is 1 + 4 = 5 and
// kRadioButtonAlignment is 0 + 4 = 4. DoWindow copies gBeginGroup and clears it before the
// children run, so the mark set by BeginGroup reaches only the next window built. Its order also
// matters: the children run between GenericCreate and PopWindow.
constexpr const char kSource[] = R"lua(
-- Alignment, button kinds, layers and layout origins.
kHAlignLeft, kHAlignCenter, kHAlignRight = 0, 1, 2
kVAlignTop, kVAlignCenter, kVAlignBottom = 0, 4, 8
kNoWrap = 16
kPush, kToggle, kRadio = 0, 1, 2
kAllLayers = -1
kCenter = 80000
kMax = 160000
kDefault = 128
kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter

-- Message types.
kGeneric = 0
kCloseWindow = 1
kDefaultAction = 2
kButtonPress = 3
kPressAnyKey = 4
kQuitNow = 5
kModalClosed = 6
kTextEditChanged = 7
kCommandOnly = 8
kSliderValChanged = 9
kSliderMouseUp = 10
kSliderPageUp = 11
kSliderPageDown = 12
kLowMemoryWarning = 13
kUserMessageBase = 1000

-- Game-state keys.
kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"

-- Setting keys.
kCheatMode = "cheatmode"
kComputerId = "computerid"
kInstallKey = "installkey"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

-- 2D animation time codes.
kTimePause = -1
kTimeDefault = -2

gDeferredCommand = nil
gReturnValue = nil
idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
gClosedWindows = {}
gCommandQueue = {}
gMessageQueue = {}
gDialogTable = {}
gAnimData = {}

-- A field of a message: message userdata and tables answer, anything else
-- a script may have posted (a number, a text) has no fields.
local function field(m, key)
  local kind = type(m)
  if kind == "table" or kind == "userdata" then
    return m[key]
  end
  return nil
end

function Color(r, g, b, a)
  return { r / 255, g / 255, b / 255, (a or 255) / 255 }
end

function FColor(r, g, b, a)
  return { r, g, b, a or 1 }
end

function Push(w)
  table.insert(gParent, 1, w)
end

function Pop()
  table.remove(gParent, 1)
end

-- The window-building language: a class function records the table's
-- type name and returns a closure that builds the window when called.
function DoWindow(t)
  t.beginGroup = gBeginGroup
  gBeginGroup = 0
  GenericCreate(t)
  MakeDialog(t)
  PopWindow()
end

-- Style changes made by the children end with the dialog: the default
-- style is put back before PostCreate.
function MakeDialog(t)
  local savedStyle = gCurrentDefaultStyle
  if t.name ~= nil and t.name ~= "" then
    SetWindowName(t.name)
  end
  for i = 1, #t do
    local child = t[i]
    if child ~= nil then
      child()
    end
  end
  typename = t.typename
  gCurrentDefaultStyle = savedStyle
  if typename then
    PostCreate(t, typename)
  end
end

function Creating(name, t)
end

function CustomCreator(x)
end

function SetBeginGroup()
  gBeginGroup = 1
end

function BeginGroup()
  return function() SetBeginGroup() end
end

function GetTag(t, key, inherited)
  if t[key] ~= nil then
    return t[key]
  end
  if not inherited then
    return GetTag(gCurrentDefaultStyle, key, true)
  end
  if t.parent then
    return GetTag(t.parent, key, true)
  end
  return nil
end

function SetDefaultStyle(s)
  gCurrentDefaultStyle = s
end

function SetStyle(s)
  return function() gCurrentDefaultStyle = s end
end

function AppendStyle(s)
  return function()
    s.parent = gCurrentDefaultStyle
    gCurrentDefaultStyle = s
  end
end

function ModifyStyle(t)
  return function()
    for key, value in pairs(t) do
      gCurrentDefaultStyle[key] = value
    end
  end
end

function PopStyle()
  return function()
    if gCurrentDefaultStyle.parent then
      gCurrentDefaultStyle = gCurrentDefaultStyle.parent
    end
  end
end

function SetFocus(name)
  RealSetFocus(name)
end

function SetDefault(x)
  return function() end
end

function DistributeX(n)
  divisor = n + 1
  d = {}
  for i = 1, n do
    d[i] = i / divisor * gDialogWidth
  end
  return d
end

function DistributeY(n)
  local parts = n + 1
  local list = {}
  for i = 1, n do
    list[i] = i / parts * gDialogHeight
  end
  return list
end

-- Waits for the kModalClosed message of the modal window with that
-- identifier; closings of other windows are remembered.
function WaitForCloseMessage(name)
  while true do
    local m = WaitForMessage()
    if m ~= nil then
      gLastMessage = m
      if field(m, "type") == kModalClosed then
        local closed = field(m, "name")
        if closed == name then
          return
        end
        if closed ~= nil then
          gClosedWindows[closed] = true
        end
      end
    end
    if gClosedWindows[name] then
      gClosedWindows[name] = nil
      return
    end
  end
end

-- Reads a dialog's script into its new modal level; a script that fails
-- takes its level with it, so no empty level is left to take the input.
local function ReadDialog(name, file)
  local ok, message = pcall(ReadFile, file)
  if not ok then
    PopModal(name)
    error(message, 0)
  end
end

function DoModal(file)
  local name = PushModal(file)
  ReadDialog(name, file)
  DoFitToChildren()
  -- Engine code (a click in the event pass) may run this outside the
  -- coroutine, where nothing can wait: the dialog stays up and its own
  -- buttons close it.
  if not coroutine.isyieldable() then
    return nil
  end
  WaitForCloseMessage(name)
  local value = gReturnValue
  gReturnValue = nil
  return value
end

function DoMainWindow(file)
  PushModal(file)
  local depth = GetWindowDepth()
  ReadFile(file)
  DoFitToChildren()
  while GetWindowDepth() >= depth do
    gLastMessage = WaitForMessage()
  end
end

function ModalReturn(v)
  gReturnValue = v
end

-- Movie calls run outside the coroutine: the engine runs gDeferredCommand
-- at the next yield and resumes with its result.
function StartMovie(movie, translate, allowInput)
  DebugOut("StartMovie " .. tostring(movie))
  gDeferredCommand = function() return _StartMovie(movie, translate, allowInput) end
  return Yield()
end

function IsMoviePlaying()
  gDeferredCommand = function() return _IsMoviePlaying() end
  return Yield()
end

function SetMovieVariable(name, value)
  gDeferredCommand = function() return _SetMovieVariable(name, value) end
  return Yield()
end

function GetMovieVariable(name, default)
  gDeferredCommand = function() return _GetMovieVariable(name, default) end
  return Yield()
end

function DisplaySplash(movie, image, duration)
  local name = PushModal("DisplaySplash")
  local translate = GetTag(gCurrentDefaultStyle, "translate", true) or false
  local allowInput = GetTag(gCurrentDefaultStyle, "allowInput", true) or false
  local disableAbort = GetTag(gCurrentDefaultStyle, "disableAbort", true) or false
  inMovie = StartMovie(movie, translate, allowInput)
  local finish = GetTimer() + (duration or 0)
  local shown = true
  if not inMovie then
    local overlay = GetTag(gCurrentDefaultStyle, "splashoverlay", true) or Group({})
    if image == nil or image == "" then
      -- Nothing to show: the splash's modal level does not stay behind.
      PopModal(name)
      return
    end
    MakeDialog({ Bitmap({ name = "splashimage", image = image, autoscale = true, overlay }) })
    UpdateWindow()
    Pause(50)
    UpdateWindow()
    Pause(50)
    shown = ImageLoaded("splashimage") == true
  end
  while shown do
    local m = WaitForMessage(1)
    if not inMovie and GetTimer() > finish then
      DebugOut("timeout!")
      break
    end
    if m ~= nil then
      local kind = field(m, "type")
      if kind == kCloseWindow then
        DebugOut("message == kCloseWindow")
        break
      end
      if kind == kModalClosed then
        local closed = field(m, "name")
        if closed == name then
          DebugOut("message == kModalClosed")
          break
        end
        if closed ~= nil then
          gClosedWindows[closed] = true
        end
      end
      if not disableAbort and kind == kPressAnyKey then
        break
      end
    end
    if inMovie and not IsMoviePlaying() then
      break
    end
  end
  if inMovie then
    StopMovie()
  end
  PopModal(name)
end

function FlushMessages()
  while HandleGetMessage(1) ~= nil do
  end
  gCommandQueue = {}
  gMessageQueue = {}
end

-- The last message queued comes first; commands run here, inside the
-- coroutine, and the wait goes on.
function WaitForMessage(timeout, skipQueue)
  if not skipQueue and #gMessageQueue > 0 then
    message = table.remove(gMessageQueue)
    return message
  end
  -- Only the coroutine waits; elsewhere every wait would come back empty at
  -- once and the caller's loop would never end.
  if not coroutine.isyieldable() then
    error("WaitForMessage outside the user-interface coroutine: nothing can wait here", 2)
  end
  local msg, fn
  if timeout ~= nil then
    msg, fn = HandleGetMessage(timeout)
  else
    msg, fn = HandleGetMessage()
  end
  if fn ~= nil then
    gYieldResult = fn()
    return WaitForMessage(timeout, skipQueue)
  end
  if #gCommandQueue > 0 then
    local command = table.remove(gCommandQueue)
    gYieldResult = command()
    if msg ~= nil then
      table.insert(gMessageQueue, msg)
    end
    return WaitForMessage(timeout, skipQueue)
  end
  return msg
end

function Yield(...)
  return coroutine.yield(...)
end

function ReadFile(file)
  return dofile(file)
end

function CloseWindow(v)
  PostMessage(CreateCloseMessage())
  if v ~= nil then
    ModalReturn(v)
  end
end

function GetString(label, a1, a2, a3, a4, a5)
  local function text(v)
    if v == nil then
      return ""
    end
    return tostring(v)
  end
  return _GetString(label, text(a1), text(a2), text(a3), text(a4), text(a5))
end

function SetBitmap(name, image, scale)
  _SetBitmap(name, image, scale or 1)
end

function PopModal(name)
  DoPopModal(name)
end

function SwapToModal(file)
  ClearModalChildren()
  ReadFile(file)
  DoFitToChildren()
end

function DisplayDialog(t)
  local file = type(t) == "table" and t[1] or nil
  if file == nil or file == "" then
    DebugOut("DisplayDialog called with empty script; aborting")
    return
  end
  local name = PushModal(file)
  gDialogTable = t
  ReadDialog(name, file)
  if not coroutine.isyieldable() then
    return nil
  end
  WaitForCloseMessage(name)
  local value = gReturnValue
  gReturnValue = nil
  return value
end

function SelectLayer(n)
  return function() DoSelectLayer(n) end
end

function Group(t)
  return function() MakeDialog(t) end
end

function FitToChildren()
  return function() DoFitToChildren() end
end

function Pause(ms, anyKey)
  anyKey = anyKey or false
  local finish = GetTimer() + ms
  while GetTimer() < finish do
    local m = WaitForMessage(finish - GetTimer(), true)
    if m ~= nil then
      if anyKey and field(m, "type") == kPressAnyKey then
        return
      end
      table.insert(gMessageQueue, m)
    end
  end
end

function SetState(key, value)
  if type(value) == "boolean" then
    value = value and 1 or 0
  end
  _SetState(tostring(key), tostring(value))
end

function RegisterHotkey(key, button)
  if key ~= nil and button ~= nil then
    _RegisterHotkey(key, button)
  end
end

function GetClosure(f, ...)
  local args = { ... }
  return function()
    return f(toparams(args))
  end
end

-- Asset lists.
function Load(list, extra)
  _Load(list, extra or "")
end

function Unload(list, extra)
  _Unload(list, extra or "")
end

local pendingUnloads = {}

function DelayedUnload(list, extra)
  table.insert(pendingUnloads, { list, extra })
end

function Flush()
  for _, entry in ipairs(pendingUnloads) do
    Unload(entry[1], entry[2])
  end
  pendingUnloads = {}
end

if RegisterScript ~= nil and GetConfig("globalluaconsole", "") == "1" then
  RegisterScript()
end

-- Jumps of the 2D animation player, acting on the animation it runs.
function Gosub(timeline, frame)
  table.insert(thisAnim.stack, thisAnim.current)
  thisAnim.switchtotimeline = timeline
  if frame ~= nil then
    thisAnim.jumpto = frame
  end
end

function Returnsub()
  local stack = thisAnim.stack
  local depth = stack and #stack or 0
  if depth == 0 then
    _ALERT("Error! Animation stack empty, but Returnsub() was called!")
    return
  end
  local entry = stack[depth]
  table.remove(stack)
  thisAnim.switchtotimeline = entry.a
  thisAnim.jumpto = entry.kf + 1
end

function GotoFrame(frame)
  thisAnim.jumpto = frame
end

function GotoTimeline(timeline, frame)
  thisAnim.switchtotimeline = timeline
  if frame ~= nil then
    thisAnim.jumpto = frame
  end
end

-- A social-network and preference interface this build does not have.
local function nothing() end
local function zero() return 0 end
for _, name in ipairs({ "FB_SetState", "FBPauseAudio", "Facebook_PostNewsStream", "Facebook_PostPhoto",
                        "Facebook_FriendList", "Facebook_TriggerMedalPopup", "Facebook_StartLogin",
                        "Facebook_UpdateLogin", "Facebook_StopLogin", "Facebook_StartLogout",
                        "Facebook_UpdateLogout", "Facebook_StopLogout", "Facebook_IsLoggedIn",
                        "Facebook_SaveCurrentUser", "Facebook_LogoutCurrentUser", "Facebook_RemoveRequest",
                        "SetGlobalIntPreference", "CommitQueuedSaves" }) do
  _G[name] = nothing
end
for _, name in ipairs({ "FB_GetScreenWidth", "FB_GetScreenHeight", "GetModalWindowTime",
                        "GetGlobalIntPreference" }) do
  _G[name] = zero
end
function FB_GetTopModalWindow()
  return ""
end
function IsModalWindowOpen()
  return false
end
function Facebook_IsVersionTwo()
  return false
end
)lua";

} // namespace

// The text has static storage, so the pointer stays valid for the whole run and the caller must
// not free it. It ends in a zero byte.
const char* GetScreenInitSource() {
    return kSource;
}

// sizeof counts the array's characters at compile time, and the 1 taken off is the closing zero
// byte, which is not part of the Lua chunk. This works only while kSource is an array; for a
// pointer, sizeof would give the pointer's own size.
std::size_t GetScreenInitSize() {
    return sizeof(kSource) - 1;
}

} // namespace ZB50
