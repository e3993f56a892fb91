-- Chapter 3, the garden and the attic.
ReadFile("journal/page.lua")
JournalPage(2, "journalTitle2", "journalStory2", { "clover_locketTask", "lanternTask" })
