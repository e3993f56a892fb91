-- Chapter 2, the Mayor's parlour.
ReadFile("journal/page.lua")
JournalPage(1, "journalTitle1", "journalStory1", { "keyTask" })
