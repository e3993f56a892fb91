-- Chapter 1, the workshop.
ReadFile("journal/page.lua")
JournalPage(0, "journalTitle0", "journalStory0", { "hammerTask" })
