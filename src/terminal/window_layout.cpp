/*
 * Stateless size arithmetic for popup lists and the button bar.
 */
#include "terminal/window_layout.h"

#include <algorithm>

namespace perfora {

int popup_list_height(int item_count, int client_height) {
    const int rows = std::max(item_count, 2);
    // At a client height of 300 four rows fit, so ten items get 240.
    const int fit = static_cast<int>(client_height / 60.0 - 1.0);
    return 60 * std::max(0, std::min(rows, fit));
}

double button_bar_height(bool wrapped, double button_height) {
    return (wrapped ? 2.6 : 1.5) * button_height;
}

}  // namespace perfora
