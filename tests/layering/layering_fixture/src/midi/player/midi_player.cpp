#include "midi/player/midi_player.h"

#include <QString>
#include <QWidget>
#include <QtWidgets/QDialog>

#include "framework/shell.h"
