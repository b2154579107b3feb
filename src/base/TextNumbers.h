#pragma once

// Entries of the language tables that code names where the bare number would
// hide the meaning. A window's own captions keep their numbers beside the
// control they label.

// Controllers list and registry rows.
inline constexpr int TextConnection = 135;           // "Connection:"
inline constexpr int TextConnectionParameters = 136; // "Connection parameters:"
inline constexpr int TextDisconnected = 153;         // "disconnected"
inline constexpr int TextDisconnectedPrefix = 257;   // "Disconnected " before an alias

// Controller parameters window.
inline constexpr int TextInsertCorrectScale = 158; // "Please, insert correct scale value"

// The connect flow's progress lines and the connection text of a serial row.
inline constexpr int TextConnectAborted = 159;         // "connection aborted"
inline constexpr int TextPortSeparator = 160;          // " port: "
inline constexpr int TextWrongComPort = 161;           // "Error connection: wrong COM port number"
inline constexpr int TextControllerIsConnected = 162;  // "Controller is connected"
inline constexpr int TextParitySeparator = 163;        // " parity: "
inline constexpr int TextConnectingUsb = 164;          // "Controller connecting (USB)"
inline constexpr int TextStopBitsSeparator = 165;      // " stop bits;"
inline constexpr int TextBitsSeparator = 166;          // "bits;"
inline constexpr int TextSocketStartupError = 167;     // "WSAStartup error: "
inline constexpr int TextConnecting = 168;             // "Controller connecting"
inline constexpr int TextConnected = 169;              // "Controller connected"
inline constexpr int TextAuthorizing = 170;            // "Controller authorization"
inline constexpr int TextAuthorized = 171;             // "Controller authorized"
inline constexpr int TextAuthorizationFailed = 172;    // "Authorization failed"
inline constexpr int TextAuthorizedUsb = 174;          // "Controller authorized (USB)"
inline constexpr int TextAuthorizationFailedUsb = 175; // "Authorization failed (USB)"
inline constexpr int TextBaudSeparator = 201;          // "baud "

// Replies and the authorisation verdicts the connect window prints.
inline constexpr int TextWrongLanDataSize = 176;        // "wrong LAN data size"
inline constexpr int TextAccessOk = 178;                // "access OK"
inline constexpr int TextAccessNotAllowed = 179;        // "access not allowed"
inline constexpr int TextAccessTimeout = 180;           // "access timeout error"
inline constexpr int TextConnectionError = 188;         // "connection error"
inline constexpr int TextReceivedDataLengthError = 279; // "Received data length error"

// Rows of a program read back or loaded.
inline constexpr int TextWrongCommandData = 258; // "Wrong command data"
inline constexpr int TextData = 259;             // "data"
inline constexpr int TextWrongCommand = 260;     // "Wrong command"

// Notices of the motion and administration windows.
inline constexpr int TextChooseController = 197; // "Please, chose a controller"
inline constexpr int TextPasswordNotice = 290;   // the old password stays in saved profiles

// The program editor's notices of a loaded file and of a program too long to write.
inline constexpr int TextLinesSkipped = 291;   // "Lines of the file not loaded"
inline constexpr int TextLine = 292;           // "line"
inline constexpr int TextNumberExpected = 293; // "number expected"
inline constexpr int TextProgramTooLong =
    294; // "commands, more than a program memory holds; at most"

// The log window's filter, save and copy.
inline constexpr int TextLogSave = 300;        // "Save"
inline constexpr int TextLogAllSenders = 301;  // "All controllers"
inline constexpr int TextLogErrorsOnly = 302;  // "Errors only"
inline constexpr int TextLogSaveCaption = 303; // "Save the log"
inline constexpr int TextLogSaveFailed = 304;  // "The log could not be saved:"
inline constexpr int TextLogCopy = 305;        // "Copy"
inline constexpr int TextLogSelectAll = 306;   // "Select all"
inline constexpr int TextLogFileFilter = 307;  // "Text files (*.txt)"

// Failures the operator sees where they are looking, and texts that were
// English only.
inline constexpr int TextNoAnswerNotConnected = 310;     // Apply had no answer in time
inline constexpr int TextNotConnectedSettingsKept = 311; // Apply without a connected controller
inline constexpr int TextAuthorizationNoAnswer = 312;    // the connect window's failure line
inline constexpr int TextControllersListTitle = 313;     // "List of connected controllers"
inline constexpr int TextApplicationTitle = 314;         // "XQJ Program - LAN version"
inline constexpr int TextApplyLastMotorParameters = 315; // hint of the parameters window's "L"
inline constexpr int TextDroppedLogLines = 316;          // the log's note, before the count
inline constexpr int TextSavedConnections = 317;         // the connect window's list of profiles

// The program settings window's line that says where the files are kept.
inline constexpr int TextFilesFolder = 330; // "Files are kept in:"

// The motion preview of a program and links that come back.
inline constexpr int TextMotionPreview = 335;       // "Motion preview"
inline constexpr int TextPreviewTotalTime = 336;    // "Total time, s"
inline constexpr int TextPreviewTravel = 337;       // "Travel, steps"
inline constexpr int TextPreviewSignalWait = 338;   // waits for a signal, drawn as a pause
inline constexpr int TextPreviewUnknownInput = 339; // depends on an input, assumed as set
inline constexpr int TextPreviewCommandError = 340; // the controller stops the program here
inline constexpr int TextPreviewRunsOn = 341;       // the motor keeps running
inline constexpr int TextPreviewNoEnd = 342;        // no end; where the preview stops
inline constexpr int TextPreviewMemoryRefused = 343;
inline constexpr int TextPreviewEmpty = 344;     // "the program is empty"
inline constexpr int TextPreviewPosition = 345;  // "Position, steps"
inline constexpr int TextPreviewSpeed = 346;     // "Speed, steps/s"
inline constexpr int TextPreviewTime = 347;      // "Time, s"
inline constexpr int TextReconnect = 348;        // the per-controller check box
inline constexpr int TextReconnectAttempt = 349; // the log line of one attempt

// The program editor's write of one program to several controllers.
inline constexpr int TextWriteToSeveral = 360; // "Write to several"
inline constexpr int TextNotConnected = 361;   // "not connected"
inline constexpr int TextNoAnswer = 362;       // "no answer"

// A motion window whose controller's row went to another controller.
inline constexpr int TextControllerGone = 363; // "... no longer listed; choose a controller"

// A command's data refused, where it was typed or read, and what is allowed.
inline constexpr int TextDataNotWhole = 364;    // "is not a whole decimal number"
inline constexpr int TextDataNotNumber = 365;   // "is not a decimal number"
inline constexpr int TextDataNegative = 366;    // "may not be negative"
inline constexpr int TextDataOutOfRange = 367;  // "is out of range"
inline constexpr int TextDataAllowed = 368;     // "allowed"
inline constexpr int TextDataLoopShape = 369;   // LOOP_PROGRAM's two fields and their ranges
inline constexpr int TextDataScaled = 370;      // "the value times the scale"
inline constexpr int TextFileTooLarge = 371;    // a program file beyond the size bound
inline constexpr int TextTooManyCommands = 372; // a file line beyond what a memory holds

// The motion state lamp of a standing motor.
inline constexpr int TextStopped = 380; // "stopped"

// What the administration windows and the parameters flow tell the operator.
inline constexpr int TextNotConnectedNothingSent = 381; // before the controller's name
inline constexpr int TextPasswordsDiffer = 382;
inline constexpr int TextPasswordMissing = 383;
inline constexpr int TextNewPassword = 384;         // the first password field
inline constexpr int TextRepeatNewPassword = 385;   // the second password field
inline constexpr int TextResetQuestion = 386;       // before the controller's name
inline constexpr int TextUnusableIp = 387;          // what an IP address may be
inline constexpr int TextUnusableMask = 388;        // what a mask may be
inline constexpr int TextUnusableGateway = 389;     // what a gateway may be
inline constexpr int TextUnusableMac = 390;         // what a MAC may be
inline constexpr int TextIpMissing = 391;           // an emptied IP field
inline constexpr int TextLanAddressQuestion = 392;  // before the controller and its addresses
inline constexpr int TextStartProgramRefused = 393; // the result cell of a refused start
inline constexpr int TextMotorSettingsApplied = 394;
inline constexpr int TextMotorSettingsRefused = 395;
inline constexpr int TextMotorSettingsPhasesOn = 396;

// The command tables' column headers after the number column.
inline constexpr int TextColumnCommand = 41; // "Command"
inline constexpr int TextColumnScaled = 42;  // "Scaled"
inline constexpr int TextColumnParam = 43;   // "Param."
inline constexpr int TextColumnCode = 44;    // "Code"
inline constexpr int TextColumnResult = 45;  // "Result"

// The operations the program editor's result rows name.
inline constexpr int TextDeenergizeMotor = 234;                 // "Deenergize motor"
inline constexpr int TextStartProgram[] = {247, 248, 249, 250}; // "Start program 0" to 3
inline constexpr int TextStopProgram = 251;                     // "Stop program"
inline constexpr int TextWriteProgram[] = {261, 262, 263, 264}; // "Write program 0" to 3

// A program memory action with no memory chosen.
inline constexpr int TextChooseMemory = 400; // "Choose a program memory first"

// Window titles, for the task bar and the window list.
inline constexpr int TextTitleDirectControl = 401;
inline constexpr int TextTitleProgramEditor = 402;
inline constexpr int TextTitleLan = 403;
inline constexpr int TextTitleReset = 404;
inline constexpr int TextTitlePassword = 405;
inline constexpr int TextTitleProgramSettings = 406;
inline constexpr int TextTitleLanguage = 407;
inline constexpr int TextTitleLog = 408;
inline constexpr int TextTitleRecorder = 409;
inline constexpr int TextTitleSetMode = 410;
inline constexpr int TextTitleControllerParameters = 80; // "Controller parameters"
inline constexpr int TextTitleConnect = 154;             // "Connect new device"

// The current-control radio of the SET_MODE dialog, whose label "Current /"
// reads as the first half of a pair.
inline constexpr int TextCurrentControl = 411;
// The live trend's legend shows the current values; the axes their ranges.
inline constexpr int TextCurrentPosition = 412; // "Current position:"
inline constexpr int TextCurrentSpeed = 119;    // "Current speed:"

// Values refused where they are typed.
inline constexpr int TextFieldHasLineBreak = 420;  // "A connection field holds a line break; ..."
inline constexpr int TextTimingRefused = 422;      // "Not taken: a time is whole milliseconds"
inline constexpr int TextPanelValueNotSaved = 423; // "... not a whole number and was not saved ..."

// The program editor's verify, undo, clipboard and unsaved tabs.
inline constexpr int TextVerify = 430;           // "Verify"
inline constexpr int TextVerifyAfterWrite = 431; // "verify after write"
inline constexpr int TextVerified = 432;         // "verified"
inline constexpr int TextCommandsMatch = 433;    // "commands match"
inline constexpr int TextVerifyDiffers = 434;    // "differs"
inline constexpr int TextVerifyTable = 435;      // "table"
inline constexpr int TextVerifyController = 436; // "controller"
inline constexpr int TextUndo = 437;             // "Undo"
inline constexpr int TextRedo = 438;             // "Redo"
inline constexpr int TextCopy = 439;             // "Copy"
inline constexpr int TextCut = 440;              // "Cut"
inline constexpr int TextPaste = 441;            // "Paste"
inline constexpr int TextUnsavedTabs = 442; // "These tabs have changes that were not saved ..."
inline constexpr int TextSaveThem = 443;    // "Save them?"
inline constexpr int TextSave = 444;        // "Save"
inline constexpr int TextDoNotSave = 445;   // "Do not save"
inline constexpr int TextCancel = 446;      // "Cancel"
inline constexpr int TextKeptTabsDamaged =
    447; // "The program editor's kept tabs could not be read back"
inline constexpr int TextNothingPasted = 448; // "Nothing pasted"
// The names of the editor's changes, for the tips of Undo and Redo.
inline constexpr int TextStepAppend = 480;      // "Add a command"
inline constexpr int TextStepToggle = 481;      // "Take out or put back a row"
inline constexpr int TextStepMove = 482;        // "Move rows"
inline constexpr int TextStepMarkDeleted = 483; // "Mark rows deleted"
inline constexpr int TextStepClear = 484;       // "Clear the table"
inline constexpr int TextStepLoad = 485;        // "Load a file"
inline constexpr int TextStepRead = 486;        // "Read the memory"
inline constexpr int TextDelete = 487;          // "Delete", in the tables' context menu

// Hold-to-jog in direct control.
inline constexpr int TextJogHold = 460; // "Jog (hold):"
inline constexpr int TextJogHint = 461; // "Runs at the permanent-motion speed while held ..."

// The controllers connected at exit, connected again at the next start.
inline constexpr int TextReconnectAtStart = 462;      // the program settings' check box
inline constexpr int TextStartupReconnecting = 463;   // "Connecting again at start-up"
inline constexpr int TextStartupNotReconnected = 464; // "Not connected again at start-up"

// Values shown that are not current: why, and how old they are.
inline constexpr int TextReadoutLost = 470;    // "Link lost"
inline constexpr int TextReadoutStopped = 471; // "Link stopped"
inline constexpr int TextReadoutPaused = 472;  // "Polling paused"
inline constexpr int TextReadoutAge = 473;     // "last read %1 ago"

// The SET_MODE dialog's button that sends its command at once.
inline constexpr int TextSendSetModeNow = 474; // "Send to %1 now"

// A request whose answer came but could not be used, before the reason.
inline constexpr int TextUnusableAnswer = 475; // "unusable answer"
