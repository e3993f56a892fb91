-- The engine test host's start script. The user interface waits for messages;
-- a click that no window takes ("mouse:up") quits through the quit message,
-- and so does a wait that runs out when the setting "zbplay_quit_after_ms"
-- gives one (the script then runs from the frame task list). The setting
-- "zbplay_xsell" opens the cross-sell screen first.
return function()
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
