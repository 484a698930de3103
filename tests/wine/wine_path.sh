# win PATH: the absolute Linux PATH as a Windows program under Wine names it
# (Wine's drive Z: is the Linux root). Sourced by the scripts that run
# Windows programs.
win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
