# What the programs and their manuals say about this system: where the
# settings live, how a file is made private, the proxy, the password vault,
# how a script reads the exit status. The Windows build reads
# SystemWordsWindows.cmake instead. FAX_WORDS_* are plain text for the
# programs; FAX_MAN_* are roff for the manuals.
set(FAX_WORDS_SETTINGS_PLACES
  [=[$FAX_SETTINGS, else $XDG_CONFIG_HOME/faxclient/settings.ini, else ~/.config/faxclient/settings.ini]=])
set(FAX_WORDS_CREATE_PRIVATE [=[Create it (permissions 0600)]=])
set(FAX_WORDS_OWN_FILE [=[Use a settings file of your own, made with permissions 0600.]=])
set(FAX_WORDS_EXIT_STATUS [=[Exit status]=])

set(FAX_MAN_SETTINGS_PLACES [=[.TP
.B $FAX_SETTINGS
when that variable is set;
.TP
.B $XDG_CONFIG_HOME/faxclient/settings.ini
when that variable holds an absolute path;
.TP
.B ~/.config/faxclient/settings.ini
otherwise.]=])
set(FAX_MAN_SETTINGS_SENTENCE [=[The settings file is the first of
.BR $FAX_SETTINGS ,
.B $XDG_CONFIG_HOME/faxclient/settings.ini
(when that variable holds an absolute path) and
.BR ~/.config/faxclient/settings.ini .]=])
set(FAX_MAN_PRIVATE_ADVICE [=[The file holds the password, so a file that group or others may read is
refused (\fBchmod 600\fR it).]=])
set(FAX_MAN_VAULT [=[.B AccountPassword
may be left out when the password is kept in the desktop keyring (the
Secret Service), as the window program's settings dialog offers.]=])
set(FAX_MAN_WINDOW_PROGRAM [=[.BR faxclient (1)]=])
set(FAX_MAN_ENVIRONMENT [=[.TP
.B XDG_CONFIG_HOME
The base of the default settings path.
.TP
.BR http_proxy ", " all_proxy ", " no_proxy
Honoured by libcurl: with a proxy set, the request goes through it.]=])
set(FAX_MAN_EXIT_STATUS [=[.\" nothing to add here]=])
set(FAX_MAN_DEMO_GATEWAY [=[.RB ( fax\-gateway\-demo (1)),]=])
set(FAX_MAN_PROMPT [=[$]=])
set(FAX_MAN_OTHER_SETTINGS [=[~/work\-fax.ini]=])
set(FAX_MAN_TRY_DEMO [=[.PP
Try it against the demo gateway of
.BR fax\-gateway\-demo (1),
with one settings file for both; the host must be a loopback address whose
port 8060 is free:
.PP
.RS
.nf
$ fax\-gateway\-demo \-\-settings demo.ini \-\-outbox /tmp/outbox &
$ faxsend \-\-settings demo.ini letter.doc
.fi
.RE]=])
set(FAX_MAN_ACCOUNT_DEMO [=[.PP
.BR fax\-gateway\-demo (1)
answers balance, info, report and REPORT for its demo account in both
bindings, so these can be tried without a real account.]=])
set(FAX_MAN_SEE_ALSO_FAXSEND [=[.BR faxclient (1),
.BR faxaccount (1),
.BR fax\-gateway\-demo (1)]=])
set(FAX_MAN_SEE_ALSO_FAXACCOUNT [=[.BR fax\-gateway\-demo (1),
.BR faxsend (1),
.BR faxclient (1)]=])
set(FAX_MAN_FAXSEND_PAGE [=[.BR faxsend (1)]=])
set(FAX_MAN_JOURNAL_PLACES [=[.BR $FAX_JOURNAL ,
.B $XDG_STATE_HOME/faxclient/journal.sqlite3
(when that variable holds an absolute path) and
.BR ~/.local/state/faxclient/journal.sqlite3]=])
set(FAX_MAN_JOURNAL_ENVIRONMENT [=[.TP
.B XDG_STATE_HOME
The base of the default journal path.]=])
set(FAX_MAN_OWNER_ONLY [=[owner\-only (mode 0600)]=])
set(FAX_WORDS_JOURNAL_PLACES
  [=[$FAX_JOURNAL, else $XDG_STATE_HOME/faxclient/journal.sqlite3, else ~/.local/state/faxclient/journal.sqlite3]=])
set(FAX_MAN_SEE_ALSO_FAXJOURNAL [=[.BR faxsend (1),
.BR faxclient (1),
.BR faxaccount (1)]=])
set(FAX_WORDS_PHONEBOOK_PLACES
  [=[$FAX_PHONEBOOK, else $XDG_DATA_HOME/faxclient/phonebook.sqlite3, else ~/.local/share/faxclient/phonebook.sqlite3]=])
set(FAX_MAN_PHONEBOOK_PLACES [=[.BR $FAX_PHONEBOOK ,
.B $XDG_DATA_HOME/faxclient/phonebook.sqlite3
(when that variable holds an absolute path) and
.BR ~/.local/share/faxclient/phonebook.sqlite3]=])
set(FAX_MAN_PHONEBOOK_ENVIRONMENT [=[.TP
.B XDG_DATA_HOME
The base of the default phone book path.]=])
set(FAX_MAN_SEE_ALSO_FAXBOOK [=[.BR faxsend (1),
.BR faxjournal (1),
.BR faxclient (1)]=])
