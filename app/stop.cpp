// The interruption notice and the taking of the keys typed.
#include "app/stop.h"

#include "platform/console.h"

static const char NOTICE[] = "Recherche interrompue par l'utilisateur.";

void reportInterruption()
{
    if (!keyWaiting())
        return;
    // The notice takes the status line's place: what is left of a longer
    // directory text is cleared, so the line reads as the notice alone.
    consoleWrite(NOTICE, sizeof NOTICE - 1);
    clearToLineEnd();
    consoleWrite("\r\n", 2);
    // Each key is written and backed over, so they share one column and the
    // clearing of the line that follows removes the last.
    while (keyWaiting()) {
        char key[2] = {static_cast<char>(takeKey()), '\b'};
        consoleWrite(key, 2);
    }
}
