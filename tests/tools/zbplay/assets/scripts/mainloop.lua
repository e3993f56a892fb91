-- The engine test host's start script. The user interface waits for messages;
-- a click that no window takes ("mouse:up") quits through the quit message,
-- and so does a wait that runs out when the setting "zbplay_quit_after_ms"
-- gives one (the script then runs from the frame task list). The setting
-- "zbplay_xsell" opens the cross-sell screen first; "zbplay_portal" plays
-- one short game for a hosting portal and quits.

local function WaitUntil(test)
  while not test() do
    WaitForMessage(20)
  end
end

local function NotSilent()
  return not QueryMuteGame()
end

-- Each step waits for the host: every command that pauses the game leaves
-- it silent until the host resumes it.
local function PortalGame()
  SetState("sessionready", 1)
  WaitUntil(function() return GetState("windowmessage") == "7" end)
  SetState("gamemode", "casual")
  WaitUntil(NotSilent)
  SetState("score", 250)
  WaitUntil(QueryMuteGame)
  SetState("breaknow", 1)
  WaitUntil(NotSilent)
  SetState("breaknow", 1)
  WaitUntil(QueryJumpToMenu)
  SetState("gameover", 1)
  PostMessage(CreateNamedMessage(kQuitNow, "portal"))
end

return function()
  if GetConfig("zbplay_portal", "") ~= "" then
    PortalGame()
  end
  if GetConfig("zbplay_xsell", "") ~= "" then
    PushModal("xsell")
    ReadFile("scripts/xsell.lua")
  end
  local quitAfter = tonumber(GetConfig("zbplay_quit_after_ms", ""))
  while true do
    local message = WaitForMessage(quitAfter)
    if message == nil and quitAfter ~= nil then
      PostMessage(CreateNamedMessage(kQuitNow, "timeout"))
      quitAfter = nil
    elseif message ~= nil and message.name == "mouse:up" then
      PostMessage(CreateNamedMessage(kQuitNow, "quit"))
    end
  end
end
