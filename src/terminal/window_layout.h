#pragma once

namespace perfora {

// Popup lists (machines, shortcuts): rows for every item but at least two, no more than fit
// the window's client height less one row; items are 60 high.
int popup_list_height(int item_count, int client_height);

// The button bar: one and a half times the button height on one row, 2.6 times when the
// buttons have wrapped onto a second row.
double button_bar_height(bool wrapped, double button_height);

}  // namespace perfora
