-- The options dialog: two volume sliders that act at once, the mute,
-- full-screen and fairy-light switches. "Done" keeps the volumes.
local left, top = 212, 154
local function VolumeRow(name, y, labelKey)
  return Group {
    Label(name .. "Label", left + 50, y, 200, 40, GetString(labelKey), 24, kInk, kVAlignCenter),
    Bitmap { name = name .. "Rail", x = left + 250, y = y + 9, image = "images/ui/slider_rail.png" },
    Slider { name = name, x = left + 240, y = y, w = 320, h = 40, sliderimage = "images/ui/slider_thumb.png",
             sliderrollimage = "images/ui/slider_thumb_over.png" },
  }
end
MakeDialog {
  OptionsWindow {
    name = "options", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "panel", x = left, y = top, image = "images/ui/panel.png" },
    Title("optionsTitle", left, top + 24, 600, GetString("optionsTitle")),
    VolumeRow("sfxlevelslider", top + 100, "sfxVolume"),
    VolumeRow("musiclevelslider", top + 160, "musicVolume"),
    CheckBox("mutebox", left + 50, top + 230, "muteSound", function() ToggleSoundMute() end),
    CheckBox("fullscreen", left + 50, top + 290, "fullScreen", function() ToggleFullScreen() end),
    CheckBox("toggleFairyLights", left + 330, top + 230, "fairyLights", function() ToggleFairyLights() end),
    PlaqueButton("small", left + 215, top + 370, "done",
                 { name = "done", close = true, default = true, cancel = true, command = function() SaveVolumes() end }),
  },
}
