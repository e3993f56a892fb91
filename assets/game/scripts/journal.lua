-- The journal, opened from the scene's panel with DoModal: the book opens
-- at the newest page the player has unlocked. Each page is a modal window
-- "journal<n>" inside this one (leafing swaps it for the next); a page's
-- Close button pops this holder and the page with it.
-- The level's play time and hint recharge stand still while this is open.
PauseTimer()
ReadFile("journal/page.lua")

local page = JournalUnlockedPage()
SetWindowName(kJournalHolder)
PushModal("journal" .. page)
ReadFile(string.format("journal/journal%d.lua", page))
DoFitToChildren()
