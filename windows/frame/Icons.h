#pragma once
// The frame's pictures, drawn at start-up: the 16 x 16 action and tool images,
// the alert-level icons, the dialog header pictures and the About logo.
#include <QList>
#include <QPixmap>

// Positions the program refers to by number.
namespace ActionImage {
inline constexpr int New = 0;
inline constexpr int Open = 1;
inline constexpr int Save = 2;
inline constexpr int Refresh = 3;
inline constexpr int Paste = 4;
inline constexpr int Cut = 5;
inline constexpr int Copy = 6;
inline constexpr int Preferences = 7;
inline constexpr int Connect = 8;
inline constexpr int PreferencesMenu = 14;
inline constexpr int SqlConsole = 22;
inline constexpr int SchemaExplorer = 23;
inline constexpr int StoredQueries = 30;
inline constexpr int Cascade = 32;
inline constexpr int TileVertical = 33;
inline constexpr int TileHorizontal = 34;
inline constexpr int Undo = 35;
inline constexpr int Print = 40;
inline constexpr int QueryBuilder = 47;
inline constexpr int ConsoleFavorite = 48;
inline constexpr int BuilderFavorite = 49;
inline constexpr int SessionManager = 59;
inline constexpr int Count = 65;
} // namespace ActionImage

inline constexpr int AlertImageCount = 4;
inline constexpr int HeaderImageCount = 5;
inline constexpr int HeaderImageWidth = 64;
inline constexpr int HeaderImageHeight = 65;

QList<QPixmap> PaintActionImages();
// 0 script, 1 information, 2 warning, 3 error.
QList<QPixmap> PaintAlertImages();
// 0 the generic header, 1 to 4 the pages of the wizards.
QList<QPixmap> PaintHeaderImages();
QPixmap PaintAboutLogo(QSize size);
// The program's window icon.
QPixmap PaintProgramIcon(int size);
