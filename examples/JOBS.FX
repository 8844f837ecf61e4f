; Script file: one command line per line, sections opened by labels.
:DAILY
POLL /R*boss /NR
:WEEKLY
GET /R*hub /FNODELIST /U
SEND /R2:280/100 /FNODELIST /ZN
