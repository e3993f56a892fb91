#pragma once

// The flip puzzle: every piece starts in the picture at another piece's
// place. The player clicks two pieces to exchange their places; a piece that
// lands at its home locks and shows in full colour, the others wait in grey.
// It reads the jigsaw's style keys and uses none of them.

#include "engine/ui/windowclass.h"
#include "game/minigames/jigsaw.h"

class hxCFlipsawLayers : public hxCJigsaw {
    ZB_WINDOW_CLASS(hxCFlipsawLayers, hxCJigsaw)

public:
    hxCFlipsawLayers();
    ~hxCFlipsawLayers() override;

    // Exchanges the pieces' places; a piece that the shuffle had to leave at
    // its home is placed at once.
    void ScatterPieces() override;
    bool PickAt(const hxPoint& point) override;
    // The first click selects the piece, the second exchanges the two.
    void OnObjectFound(hxCPickableObject* piece, const hxPoint& point) override;
    void RebuildScene() override;

    void SwapPositions(hxCPickableObject* a, hxCPickableObject* b);

    // The first clicked piece; null when none.
    hxCPickableObject* selection = nullptr;
    hxCColour placedColour{1.0f, 1.0f, 1.0f, 1.0f};
    hxCColour waitingColour{0.5f, 0.5f, 0.5f, 1.0f};
    hxCColour selectedColour{0.8f, 0.0f, 0.8f, 1.0f};

private:
    void SelectionDrop();
};
