-- The engine test host's start script: the user interface waits for messages;
-- an unhandled Escape key quits through the quit message.
return function()
  while true do
    local message = WaitForMessage()
    if message ~= nil and message.name == "key:Escape" then
      PostMessage(CreateNamedMessage(kQuitNow, "quit"))
    end
  end
end
