#pragma once

// A player's name in a text field: escaped, so it shows as typed, and cut
// to fit the field. The name dialog takes names wider than some fields (the
// player list, the high scores): such a name ends in an ellipsis where the
// field does, rather than breaking onto a line the field has no room for.
// Only what is shown is cut; the stored name stays whole.

#include "engine/platform/tstring.h"

#include <cstddef>
#include <functional>

namespace ZB50 {
class TText;
}

namespace game {

// The most letters (code points) a typed name holds: the name dialog's
// field length. A longer name, read from a store, shows its first letters
// and an ellipsis.
constexpr size_t kMaxNameLetters = 20;

// Makes the field's label from the name (escaped as markup). Without a
// maker the label is the name alone.
using TNameLabelMaker = std::function<ZB50::TString(const ZB50::TString& escapedName)>;

// Sets the field's label to make(name), the name cut to its longest start
// (and an ellipsis) that keeps the label within the field: no wider, no
// taller, and on no more lines than the label takes with a one-letter name.
void SetNameLabel(ZB50::TText& field, const ZB50::TString& name, const TNameLabelMaker& make = {});

// The Lua global SetNameLabel(window, name, label): the text window of that
// name under the top modal window gets the name, inside the label when one
// is given: kNameMark in it (a string's argument) stands for the name.
void SetNameLabelByName(const ZB50::TString& window, const ZB50::TString& name, const ZB50::TString& label);
// The character a label passed to SetNameLabel has where the name goes.
constexpr char kNameMark = '\x01';

} // namespace game
