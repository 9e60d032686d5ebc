#!/usr/bin/env python3
"""throttle.py RATE COMMAND...: runs COMMAND with its standard input and output
each limited to RATE bytes a second, in small pieces and without a burst after
an idle spell, as a thin link (a VPN, a weak Wi-Fi) carries them. sshfs takes it
as its ssh_command."""
import os, sys, threading, time, subprocess
rate = float(sys.argv[1]); cmd = sys.argv[2:]
p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
def pump(src, dst, close):
    start = time.monotonic(); sent = 0
    while True:
        data = os.read(src, 2048)
        if not data: break
        for i in range(0, len(data), 512):
            piece = data[i:i+512]
            due = start + (sent + len(piece)) / rate
            now = time.monotonic()
            if due > now: time.sleep(due - now)
            elif now - due > 0.05:  # idle: no credit for the time nothing was sent
                start = now - sent / rate
            os.write(dst, piece); sent += len(piece)
    close()
a = threading.Thread(target=pump, args=(0, p.stdin.fileno(), p.stdin.close), daemon=True)
b = threading.Thread(target=pump, args=(p.stdout.fileno(), 1, lambda: None), daemon=True)
a.start(); b.start(); b.join(); sys.exit(p.wait())
