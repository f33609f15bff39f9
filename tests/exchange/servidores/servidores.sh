#!/usr/bin/env bash
# Starts and stops the mail servers of the tests, all on loopback:
#   servidores.sh iniciar DIR   (ports in the environment, see below)
#   servidores.sh detener DIR
# Dovecot serves POP3, IMAP and LMTP; OpenSMTPD (only when SMTP_PORT is set,
# and only as root: it keeps its queue in /var/spool/smtpd, one instance per
# machine, so callers hold a lock around it) relays everything to Dovecot's
# LMTP. OpenSMTPD 6.8 cannot complete a TLS handshake with OpenSSL 3, so the
# TLS and AUTH ports of SMTP are Dovecot's submission service (implicit TLS on
# SMTPS_PORT, STARTTLS on SUBMISSION_PORT, login required) relaying to it. Both run with their configuration, certificate and mail under DIR and
# are stopped by the process ids written there.
#
# Environment: POP3_PORT POP3S_PORT IMAP_PORT IMAPS_PORT LMTP_PORT
#              [SMTP_PORT SMTPS_PORT SUBMISSION_PORT] USUARIOS ("name:password ...")
set -euo pipefail
accion=$1
dir=$(cd "$2" && pwd)

detener() {
  for f in "$dir/smtpd.pid" "$dir/dovecot.pid"; do
    [ -f "$f" ] || continue
    pid=$(cat "$f")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$f"
  done
}

esperar_puerto() {
  local puerto=$1
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$puerto") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "servidores: nothing listens on port $puerto" >&2
  return 1
}

if [ "$accion" = detener ]; then
  detener
  exit 0
fi

usuario=$(id -un)
grupo=$(id -gn)
uid=$(id -u)
gid=$(id -g)
mkdir -p "$dir/run" "$dir/state" "$dir/mail"

# A self-signed certificate for 127.0.0.1 / localhost (EC: OpenSMTPD 6.8
# fails RSA handshakes with OpenSSL 3).
if [ ! -f "$dir/cert.pem" ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
  chmod 600 "$dir/key.pem"
fi

: > "$dir/users"
for par in ${USUARIOS:-oficina:secreto1 central:secreto2 reenvio:secreto3}; do
  echo "${par%%:*}:{PLAIN}${par#*:}::::::" >> "$dir/users"
done

mail_uid=$uid
mail_gid=$gid
if [ "$uid" -eq 0 ]; then
  # Dovecot refuses mail access as root: the mailboxes belong to its user.
  mail_uid=$(id -u dovecot)
  mail_gid=$(id -g dovecot)
  chown "$mail_uid:$mail_gid" "$dir/mail"
  chmod 711 "$dir"
  login_user=dovenull
  internal_user=dovecot
  internal_auth=root
else
  login_user=$usuario
  internal_user=$usuario
  internal_auth=$usuario
fi

cat > "$dir/dovecot.conf" <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
instance_name = kez-$(basename "$dir")
protocols = pop3 imap lmtp ${SMTP_PORT:+submission}
hostname = localhost
listen = 127.0.0.1
default_login_user = $login_user
default_internal_user = $internal_user
default_internal_group = $(id -gn "$internal_user")
first_valid_uid = 0
first_valid_gid = 0
ssl = yes
ssl_cert = <$dir/cert.pem
ssl_key = <$dir/key.pem
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_username_format = %n
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%n $dir/users
}
userdb {
  driver = static
  args = uid=$mail_uid gid=$mail_gid home=$dir/mail/%n
}
mail_location = maildir:~/Maildir
pop3_no_flag_updates = yes
recipient_delimiter = +
lmtp_save_to_detail_mailbox = yes
pop3_uidl_format = %08Xu%08Xv
namespace inbox {
  inbox = yes
  mailbox Trash {
    special_use = \\Trash
    auto = subscribe
  }
}
service pop3-login {
  chroot =
  inet_listener pop3 {
    port = $POP3_PORT
  }
  inet_listener pop3s {
    port = $POP3S_PORT
    ssl = yes
  }
}
service imap-login {
  chroot =
  inet_listener imap {
    port = $IMAP_PORT
  }
  inet_listener imaps {
    port = $IMAPS_PORT
    ssl = yes
  }
}
service lmtp {
  inet_listener lmtp {
    address = 127.0.0.1
    port = $LMTP_PORT
  }
}
service anvil {
  chroot =
  # No growing delay after failed logins from loopback: tests that try a
  # wrong password on purpose would slow the ones after them past their
  # time limits.
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
service auth {
  user = $internal_auth
}
service submission-login {
  chroot =
  inet_listener submission {
    port = ${SUBMISSION_PORT:-0}
  }
  inet_listener submissions {
    port = ${SMTPS_PORT:-0}
    ssl = yes
  }
}
submission_relay_host = 127.0.0.1
submission_relay_port = ${SMTP_PORT:-25}
protocol lmtp {
  postmaster_address = postmaster@localhost
}
CONF

/usr/sbin/dovecot -c "$dir/dovecot.conf" -F > "$dir/dovecot.out" 2>&1 &
echo $! > "$dir/dovecot.pid"
for p in "$POP3_PORT" "$POP3S_PORT" "$IMAP_PORT" "$IMAPS_PORT" "$LMTP_PORT" ${SMTP_PORT:+$SMTPS_PORT $SUBMISSION_PORT}; do
  esperar_puerto "$p" || { cat "$dir/dovecot.out" "$dir/dovecot.log" >&2 2>/dev/null; detener; exit 1; }
done

if [ -n "${SMTP_PORT:-}" ]; then
  if [ "$uid" -ne 0 ]; then
    echo "servidores: OpenSMTPD needs root" >&2
    detener
    exit 3
  fi
  cat > "$dir/smtpd.conf" <<CONF
table virtuales { "@" = "dovecot" }
listen on 127.0.0.1 port $SMTP_PORT
action "buzones" lmtp "127.0.0.1:$LMTP_PORT" rcpt-to virtual <virtuales>
match from any for any action "buzones"
CONF
  chmod 640 "$dir/smtpd.conf"
  /usr/sbin/smtpd -d -f "$dir/smtpd.conf" > "$dir/smtpd.out" 2>&1 &
  echo $! > "$dir/smtpd.pid"
  for p in "$SMTP_PORT"; do
    esperar_puerto "$p" || { cat "$dir/smtpd.out" >&2; detener; exit 1; }
  done
fi
