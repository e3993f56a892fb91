-- The game's first script: builds the main menu and answers its buttons.
-- Screens that come and go (options, players, scores, credits) are modal
-- dialogs over the menu; the adventure itself starts through the fade.
ReadFile("scripts/ui.lua")

local handlers = {}

-- The menu's commands only: every button press also posts its button's
-- name, and a level's button may share a name with a command.
local function CommandOf(message)
  local kind = type(message)
  if kind ~= "table" and kind ~= "userdata" then
    return nil
  end
  if message.type == kMenuMessage then
    return message.name
  end
  return nil
end

-- The player button shows once there is a player, the greeting once one
-- is chosen.
local function RefreshMenu()
  local players = GetNumUsers() > 0
  SetWindowVisible("welcome", players and HasCurrentUser())
  SetWindowVisible("changeplayer", players)
  SetWelcomeName()
end

local function ChoosePlayer()
  DoModal("scripts/chooseplayer.lua")
  RefreshMenu()
end

-- Players but none chosen (the store named one no longer there): the game
-- asks who is playing.
local function AskWhoIsPlaying()
  if GetNumUsers() > 0 and not HasCurrentUser() then
    RefreshMenu()
    ChoosePlayer()
  end
end

handlers.newgame = function()
  if GetNumUsers() == 0 then
    DoModal("scripts/newplayer.lua")
    RefreshMenu()
  end
  AskWhoIsPlaying()
  if GetNumUsers() > 0 and HasCurrentUser() then
    -- Whatever an earlier game left (its journal, drawer, charms...) goes:
    -- a new game starts as a new player's first one.
    BeginNewGame()
    -- From the movie to the prologue the menu stays out of sight: the movie
    -- plays over a black curtain (a fade never started stays black), the
    -- fade to the prologue runs over the curtain, and its closing of the
    -- screens above the menu takes the curtain down with it.
    PushModal("introCurtain")
    MakeDialog { Fade { name = "introCurtain", x = 0, y = 0, w = 1024, h = 768 } }
    DoFitToChildren()
    DoModal("scripts/intromovie.lua")
    StartGame("scripts/intro.lua")
  end
end
handlers.continue = function()
  local level = GetCompletedLevelName()
  if level == nil or level == "" then
    level = "scripts/intro.lua"
  end
  -- The lines that close the last act, when the game stopped before the
  -- player read them, come first, over a black curtain that the fade into
  -- the level then takes down with it.
  if GetClosingLines() ~= "" then
    PushModal("closingCurtain")
    MakeDialog { Fade { name = "closingCurtain", x = 0, y = 0, w = 1024, h = 768 } }
    DoFitToChildren()
    DoModal("scripts/closinglines.lua")
    -- Left for the main menu during them (the pause menu's Main Menu): they
    -- stay to be read, and the player stays in the menu.
    if GetClosingLines() ~= "" then
      MenuReturned()
      return
    end
  end
  StartGame(level)
end
-- Posted by "scripts/outro.lua" once the last level is done: the ending
-- plays over the menu, and the menu then offers a new game again.
handlers.outro = function()
  DoModal("scripts/epilogue.lua")
  DoModal("scripts/credits.lua")
  DoModal("scripts/highscores.lua")
  RefreshMenu()
end
handlers.changeplayer = ChoosePlayer
handlers.options = function() DoModal("scripts/options.lua") end
handlers.highscores = function() DoModal("scripts/highscores.lua") end
handlers.credits = function() DoModal("scripts/credits.lua") end
handlers.quit = function() ReadFile("scripts/quitverify.lua") end

return function()
  PushModal("mainMenuScreen")
  ReadFile("scripts/mainmenu.lua")
  DoFitToChildren()
  -- Players another program keeps from the game are no first start: the
  -- game says so and ends, as a second start does, rather than ask for a
  -- name and play a game it cannot save.
  if PlayersUnread() then
    DoModal("scripts/playersunread.lua")
    PostMessage(CreateNamedMessage(kQuitNow, "quit"))
    while true do
      WaitForMessage()
    end
  end
  -- A returning player is greeted; the first start asks for a name.
  if GetNumUsers() == 0 then
    DoModal("scripts/newplayer.lua")
    RefreshMenu()
  end
  AskWhoIsPlaying()
  while true do
    local name = CommandOf(WaitForMessage())
    local handler = name and handlers[name]
    if handler then
      handler()
    end
  end
end
