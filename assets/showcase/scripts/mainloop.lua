-- The engine showcase: one screen with every engine feature, a modal dialog
-- opened by its button. The screen's buttons post named messages; this loop
-- answers them.
kShowcaseMessage = kUserMessageBase + 1

return function()
  Load("scripts/assetlist.lua", "list")
  PlaySound("sound/music.ogg")
  PushModal("showcase")
  ReadFile("scripts/showcase.lua")
  DoFitToChildren()
  while true do
    local message = WaitForMessage()
    if message ~= nil and message.name == "opendialog" then
      DoModal("scripts/dialog.lua")
    elseif message ~= nil and message.name == "key:escape" then
      PostMessage(CreateNamedMessage(kQuitNow, "quit"))
    end
  end
end
