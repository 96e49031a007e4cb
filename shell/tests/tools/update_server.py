#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for the update tests.

usage: update_server.py CERT KEY DIR [--no-handshake]

Prints the port it listens on as its first line. Each request is answered
by the entry for its path in DIR/routes.json, read afresh per request:
  {"mode": "file", "file": NAME, "status": 200}  body with Content-Length
  {"mode": "status", "status": 204}              empty body
  {"mode": "nolength", "file": NAME}             body ended by closing
  {"mode": "truncate", "file": NAME}             half the declared length
  {"mode": "chunked-truncate", "file": NAME}     chunks without the last one
  {"mode": "stall", "file": NAME}                headers, then silence
  {"mode": "redirect", "location": URL}          302 to URL
  {"mode": "slow", "file": NAME, "delay": S}     body in 4 parts, S seconds apart
  {"mode": "declare", "length": N}              declares N bytes, sends none
  {"mode": "trickle", "length": N}              declares N, sends zeros at 2 KB/s
  {"mode": "zeros", "length": N}                N zero bytes without a length
With --no-handshake connections are accepted and never answered.
"""
import json
import os
import socket
import ssl
import sys
import threading
import time


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    line = data.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    return parts[1] if len(parts) > 1 else "/"


def body_of(folder, route):
    with open(os.path.join(folder, route["file"]), "rb") as f:
        return f.read()


def answer(conn, folder, path):
    with open(os.path.join(folder, "routes.json")) as f:
        routes = json.load(f)
    route = routes.get(path, {"mode": "status", "status": 404})
    mode = route["mode"]
    status = route.get("status", 200)
    head = "HTTP/1.1 %d X\r\n" % status
    if mode == "status":
        conn.sendall((head + "Content-Length: 0\r\nConnection: close\r\n\r\n").encode())
    elif mode == "redirect":
        conn.sendall(("HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                      % route["location"]).encode())
    elif mode == "file":
        body = body_of(folder, route)
        conn.sendall((head + "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)).encode() + body)
    elif mode == "nolength":
        body = body_of(folder, route)
        conn.sendall((head + "Connection: close\r\n\r\n").encode() + body)
    elif mode == "truncate":
        body = body_of(folder, route)
        conn.sendall((head + "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)).encode()
                     + body[: len(body) // 2])
    elif mode == "chunked-truncate":
        body = body_of(folder, route)
        half = body[: len(body) // 2]
        conn.sendall((head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n").encode()
                     + b"%x\r\n" % len(half) + half + b"\r\n")
    elif mode == "stall":
        body = body_of(folder, route)
        conn.sendall((head + "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)).encode())
        time.sleep(3600)
    elif mode == "declare":
        conn.sendall((head + "Content-Length: %d\r\nConnection: close\r\n\r\n" % route["length"]).encode())
        time.sleep(3600)
    elif mode == "trickle":
        conn.sendall((head + "Content-Length: %d\r\nConnection: close\r\n\r\n" % route["length"]).encode())
        for _ in range(route["length"] // 200):
            conn.sendall(b"\0" * 200)
            time.sleep(0.1)
    elif mode == "zeros":
        conn.sendall((head + "Connection: close\r\n\r\n").encode())
        piece = b"\0" * (1 << 20)
        left = route["length"]
        while left > 0:
            conn.sendall(piece[: min(left, len(piece))])
            left -= len(piece)
    elif mode == "slow":
        body = body_of(folder, route)
        conn.sendall((head + "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)).encode())
        step = (len(body) + 3) // 4
        for i in range(0, len(body), step):
            conn.sendall(body[i: i + step])
            time.sleep(route.get("delay", 0.5))


def serve(conn, context, folder):
    try:
        conn = context.wrap_socket(conn, server_side=True)
        path = read_request(conn)
        if path is not None:
            answer(conn, folder, path)
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    cert, key, folder = sys.argv[1:4]
    no_handshake = "--no-handshake" in sys.argv[4:]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    held = []
    while True:
        conn, _ = listener.accept()
        if no_handshake:
            held.append(conn)
            continue
        threading.Thread(target=serve, args=(conn, context, folder), daemon=True).start()


if __name__ == "__main__":
    main()
