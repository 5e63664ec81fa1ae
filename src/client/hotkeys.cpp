// Keys of the playing screen: sails, fire, mooring, the port window and the deck's windows.
#include <algorithm>

#include "client/sea_client.h"
#include "platform/input.h"

using plat::Input;
using plat::Key;

void SeaClient::HotKeys() {
    if (Input::GetKeyDown(Key::UpArrow)) steer.sailWanted = std::min(steer.sailWanted + 1, 4);
    if (Input::GetKeyDown(Key::DownArrow)) steer.sailWanted = std::max(steer.sailWanted - 1, 0);
    if (Input::GetKeyDown(Key::Space)) WantFire();
    if (Input::GetKeyDown(Key::E)) steer.wantDockToggle = true;
    if (Input::GetKeyDown(Key::M)) {
        if (PortOpen())
            portDeck.Close();
        else
            OpenTab(0);
    }
    // Every window of the deck opens and closes by its key (ui/deck.cpp).
    for (const DeckRow& s : Deck::Rows)
        if (Input::GetKeyDown(s.key)) Toggle(static_cast<int>(s.key));
    Wheel();
    if (dock.townView) PickBuilding();

    const bool left = Input::GetKey(Key::LeftArrow) || Input::GetKey(Key::A);
    const bool right = Input::GetKey(Key::RightArrow) || Input::GetKey(Key::D);
    steer.rudderWanted = 0;
    if (left) steer.rudderWanted -= 1;
    if (right) steer.rudderWanted += 1;
}
