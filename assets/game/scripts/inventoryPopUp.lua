-- The new-item pop-up: the title over the panel, the item's picture in its
-- frame on the left, its description beside it, and a button that closes
-- it (it closes by itself after a while too). The program fills "image"
-- (fitted into "frame") and "description".
MakeDialog {
  Window {
    name = "inventoryPopUp", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "backgroundimage", x = 272, y = 194, image = "images/ui/panel_small.png" },
    Title("popUpTitle", 272, 204, 480, GetString("keyItemTitle")),
    Bitmap { name = "frame", x = 312, y = 266, image = "images/ui/itemframe.png" },
    Bitmap { name = "image", x = 312, y = 266, image = "images/ui/itemframe.png" },
    Text { name = "description", x = 446, y = 262, w = 276, h = 118, flags = kVAlignCenter,
           font = { kBodyFont, 22, kInk }, label = "#" },
    PlaqueButton("small", 427, 390, "keyItemClose", { name = "close", command = function() NewItemPopUpClose() end }),
  },
}
