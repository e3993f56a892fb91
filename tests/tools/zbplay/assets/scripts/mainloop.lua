-- The engine test host's start script: the user interface waits for messages;
-- a click that no window takes ("mouse:up") quits through the quit message.
return function()
  while true do
    local message = WaitForMessage()
    if message ~= nil and message.name == "mouse:up" then
      PostMessage(CreateNamedMessage(kQuitNow, "quit"))
    end
  end
end
