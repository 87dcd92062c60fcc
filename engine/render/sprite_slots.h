#pragma once
// Every sprite slot with a fixed meaning. The pool is drawn in ascending slot order, so a slot's number
// is also its depth: the scene layers lie under the message window, which lies under the log window,
// the screens and the debug text. Ranges are inclusive.

namespace lumeno::slot {

// Scene layers. The slot above a layer holds its outgoing picture during a cross-fade.
constexpr int kBackground = 0;  // background or event picture
constexpr int kBack1 = 2, kBack2 = 4, kBack3 = 6;
constexpr int kCentreBehind = 10;  // the centre character in behind mode
constexpr int kLeft = 12, kRight = 14, kCentre = 16, kFront = 18;
// The slot of each of the eight layer positions, position 1 being the centre character.
constexpr int kPositionSlots[8] = {kBackground, kCentre, kLeft, kRight, kFront, kBack1, kBack2, kBack3};
constexpr int kWork = 20;                                // captures and transitions
constexpr int kWipePicture = kLeft;                      // the mask wipe's incoming picture, hidden until drawn
constexpr int kSky[3] = {kCentreBehind, kLeft, kRight};  // blue_sky's three animated layers
constexpr int kSlowPanLast = 9;  // 0..9 follow the camera pan at a third of its speed, as far-off scenery
constexpr int kPannedLast = 28;  // 0..28 follow the pan and the shake; later slots are fixed to the screen
constexpr int kSceneLast = 29;   // the last slot a scene capture draws

// The message window group, hidden and shown together by window_off / window_on.
constexpr int kMessageFirst = 30, kMessageLast = 79;
constexpr int kWindowPicture = 31, kWindowOverlay = 32, kFace = 33, kTextBox = 34;
constexpr int kTextLayout = 35;  // the laid-out message text
constexpr int kDate = 35;        // date_disp's text takes the message text's place
constexpr int kPlateBoard = 40, kPlate = 41, kPlateOverlay = 42;
constexpr int kNameBox = 43, kNameLayout = 44;
// Two slots of the window group that a choice jump, a load and the log's clean-up empty.
constexpr int kJumpCleared[2] = {48, 49};
constexpr int kIconBack = 50;     // the icon bar's back; icon n sits in kIconBack + n
constexpr int kIconLog = kIconBack + 1, kIconLoad = kIconBack + 2, kIconSave = kIconBack + 3;
constexpr int kIconPreviousChoice = kIconBack + 4, kIconNextChoice = kIconBack + 5;
constexpr int kIconSkip = kIconBack + 6, kIconAuto = kIconBack + 7, kIconOption = kIconBack + 8;
constexpr int kIconExit = kIconBack + 9, kIconHide = kIconBack + 10;
constexpr int kIconBarLast = 60;  // the icon bar's setting shows or hides kIconBack..kIconBarLast
constexpr int kIconDescription = 61;
constexpr int kReturnIcon = 79;  // also the log window's dark backdrop

// The log window. Its dark backdrop borrows the return icon's slot, under the window group.
constexpr int kLogFirst = 80, kLogLast = 129;
constexpr int kLogBackdrop = kReturnIcon;
constexpr int kLogTextLayout = 80;  // the laid-out text of the page (kept hidden, like kTextLayout)
constexpr int kLogPagePicture = 81;
constexpr int kLogWindow = 83, kLogWindowOverlay = 84;
constexpr int kLogTextBox = 85;
constexpr int kLogPlateBoard = 90, kLogPlate = 91, kLogPlateOverlay = 92;
constexpr int kLogNameBox = 93, kLogNameLayout = 94;
constexpr int kLogButtonBase = 100;  // button k (1..7) in kLogButtonBase + k
constexpr int kLogVoice = 101, kLogContinue = 102, kLogPrevious = 103, kLogNext = 104;
constexpr int kLogTop = 105, kLogBottom = 106, kLogClose = 107;
constexpr int kLogTooltip = 111;  // one frame per button, visible and hidden
constexpr int kLogPageCounter = 129;

// The title, extras and choice screens; hiding the message window hides these too.
constexpr int kScreenFirst = 130, kScreenLast = 329;
constexpr int kChoiceHitFirst = 130;    // choice j is hit through 130 + j as well as its background
constexpr int kChoiceBackFirst = 140;   // the background (or, for picture choices, the picture) of choice j
constexpr int kChoiceHighlight = 150;   // the highlight laid over the highlighted choice's background
constexpr int kChoiceTextFirst = 160, kChoiceTextLast = 199;  // the text of choice j in 160 + j
constexpr int kChoiceExtraFirst = 230;  // extra picture k of choice j in 230 + 10 * j + k
// The title menu and the extras screens inside that range.
constexpr int kScreenBack = 130;      // the background of the title menu and of every extras page
constexpr int kOverlayFirst = 130;    // `extra`'s overlay picture i in 130 + i
constexpr int kCgPageButtonFirst = 132;
constexpr int kVoiceStop = 140;
constexpr int kTabFirst = 141;        // the extras section tabs, 141..146
constexpr int kTitleItemFirst = 150;  // the title items, 150..155
constexpr int kTitleLast = 169;
constexpr int kCellFirst = 150;       // gallery cells, music and voice buttons
constexpr int kCellLabelFirst = 170;  // the CG cells' count labels
constexpr int kPercentFirst = 190;    // three percentage digits
constexpr int kPercentSign = 193;     // the "%" after them
constexpr int kViewerArrowFirst = 200;  // up, down, left, right
constexpr int kMusicStop = 209;
constexpr int kExtrasLast = 229;
constexpr int kViewerPicture = 0, kViewerCaptionBack = 1, kViewerCaption = 2;
constexpr int kAffectionBar = 62, kAffectionWork = 63, kAffectionClose = 64;
constexpr int kQuickSaveNotice = 296;  // "quick saved", top right
constexpr int kCover = 297;  // full-screen cover: the effects' curtain, the jump and return overlays

// The save/load screen. It hides every slot below it while it is open.
constexpr int kSaveScreenFirst = 330;
constexpr int kSaveBack = 330, kSaveFrame = 331;          // the background and the selection frame
constexpr int kSaveComment = 332, kSaveHoverLast = 335;   // texts shown for the hovered save slot
constexpr int kSaveEraseOff = 336, kSaveEraseOn = 337;    // the two erase-mode buttons
constexpr int kSaveDateFirst = 340, kSaveDateLast = 349;  // each save slot's date
constexpr int kSaveThumbFirst = 350;                      // each save slot's small thumbnail
constexpr int kSaveBigButtonFirst = 360;                  // each save slot's big-picture button
constexpr int kSaveItemFirst = 380, kSaveItemLast = 394;  // buttons hit-tested as items 40..54
constexpr int kSaveClose = 380;                           // item 40 closes the screen
constexpr int kSavePageFirst = 381;                       // page button d (1..8) in 380 + d
constexpr int kSaveBigPicture = 395;                      // the big thumbnail, full screen
constexpr int kSaveScreenLast = 395;
constexpr int kSaveRecallLast = 389;  // a recall from the save screen releases 330..389
constexpr int kSaveBigMessage = 396;                // the big picture's message bar
constexpr int kSaveBigYes = 397, kSaveBigNo = 398;  // its buttons; a decide on 398 declines

// The option screen: its sprite for hover code c is 330 + c.
constexpr int kOptionFirst = 330, kOptionLast = 399;

constexpr int kFrameRate = 399;  // the debug frame-rate text, drawn unscaled over everything

}  // namespace lumeno::slot
