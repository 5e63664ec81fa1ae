// Placeholder until the own-ship prediction lands: the server's own record is taken as it is.
#include "client/sea_client.h"

void SeaClient::Reconcile(float x, float y, float h, float v, uint32_t /*ack*/) {
    own.myX = x;
    own.myY = y;
    own.myHeading = h;
    own.mySpeed = v;
}
