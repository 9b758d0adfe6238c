# What the programs and their manuals say about Windows: where the settings
# live, how a file is made private, the proxy, the password vault, how a
# script reads the exit code. Linux reads SystemWordsPosix.cmake instead.
# FAX_WORDS_* are plain text for the programs; FAX_MAN_* are roff for the
# manuals (\e is a backslash there).
set(FAX_WORDS_SETTINGS_PLACES [=[%FAX_SETTINGS%, else %APPDATA%\faxclient\settings.ini]=])
set(FAX_WORDS_CREATE_PRIVATE
  [=[Create it (readable by you alone, as a new file under %APPDATA% is)]=])
set(FAX_WORDS_OWN_FILE
  [=[Use a settings file of your own, readable by you alone (as a new file under %APPDATA% is).]=])
set(FAX_WORDS_EXIT_STATUS [=[Exit code (%ERRORLEVEL%)]=])

set(FAX_MAN_SETTINGS_PLACES [=[.TP
.B %FAX_SETTINGS%
when that variable is set;
.TP
.B %APPDATA%\efaxclient\esettings.ini
otherwise.]=])
set(FAX_MAN_SETTINGS_SENTENCE [=[The settings file is
.B %FAX_SETTINGS%
when that variable is set, else
.BR %APPDATA%\efaxclient\esettings.ini .]=])
set(FAX_MAN_PRIVATE_ADVICE [=[The file holds the password, so it must be readable by you alone (the
system and the administrators may read it too, as they may every file under
.BR %APPDATA% ).
A file others may read is refused, with the
.B icacls
command that fixes it.]=])
set(FAX_MAN_VAULT [=[.B AccountPassword
may be left out when the password is kept in the Credential Manager, as
the settings dialog of
.B Project1.exe
offers.]=])
set(FAX_MAN_WINDOW_PROGRAM [=[.B Project1.exe]=])
set(FAX_MAN_ENVIRONMENT [=[.TP
.B APPDATA
The base of the default settings path.
.PP
The request goes through the system's WinHTTP proxy, not the browser's:
.B netsh winhttp show proxy
shows it, and
.B netsh winhttp import proxy source=ie
takes over the browser's.]=])
set(FAX_MAN_EXIT_STATUS [=[The exit code is
.B %ERRORLEVEL%
in cmd.exe and
.B $LASTEXITCODE
in PowerShell.]=])
set(FAX_MAN_DEMO_GATEWAY [=[(the demo gateway comes with the Linux build),]=])
set(FAX_MAN_PROMPT [=[C:\e>]=])
set(FAX_MAN_OTHER_SETTINGS [=[%USERPROFILE%\ework\-fax.ini]=])
set(FAX_MAN_TRY_DEMO [=[.\" nothing to add here]=])
set(FAX_MAN_ACCOUNT_DEMO [=[.\" nothing to add here]=])
set(FAX_MAN_SEE_ALSO_FAXSEND [=[.BR faxaccount.txt ,
.B Project1.exe]=])
set(FAX_MAN_SEE_ALSO_FAXACCOUNT [=[.BR faxsend.txt ,
.B Project1.exe]=])
set(FAX_MAN_FAXSEND_PAGE [=[.B faxsend.txt]=])
set(FAX_MAN_JOURNAL_PLACES [=[.B %FAX_JOURNAL%
and
.BR %LOCALAPPDATA%\efaxclient\ejournal.sqlite3]=])
set(FAX_MAN_JOURNAL_ENVIRONMENT [=[.TP
.B LOCALAPPDATA
The base of the default journal path.]=])
set(FAX_MAN_OWNER_ONLY [=[readable by you alone]=])
set(FAX_WORDS_JOURNAL_PLACES [=[%FAX_JOURNAL%, else %LOCALAPPDATA%\faxclient\journal.sqlite3]=])
set(FAX_MAN_SEE_ALSO_FAXJOURNAL [=[.BR faxsend.txt ,
.BR faxaccount.txt ,
.B Project1.exe]=])
set(FAX_WORDS_PHONEBOOK_PLACES
  [=[%FAX_PHONEBOOK%, else %APPDATA%\faxclient\phonebook.sqlite3]=])
set(FAX_MAN_PHONEBOOK_PLACES [=[.B %FAX_PHONEBOOK%
and
.BR %APPDATA%\efaxclient\ephonebook.sqlite3]=])
set(FAX_MAN_PHONEBOOK_ENVIRONMENT [=[.TP
.B APPDATA
The base of the default phone book path; the book roams with the user.]=])
set(FAX_MAN_SEE_ALSO_FAXBOOK [=[.BR faxsend.txt ,
.BR faxjournal.txt ,
.B Project1.exe]=])
